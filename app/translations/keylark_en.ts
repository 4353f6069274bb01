<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AudioExport</name>
    <message>
        <source>导出音频</source>
        <translation>Export audio</translation>
    </message>
    <message>
        <source>跳过码表中没有的字符（换行当作空格）</source>
        <translation>Skip characters not in the code table (a line break becomes a blank)</translation>
    </message>
    <message>
        <source>正在导出音频：%1</source>
        <translation>Exporting audio: %1</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文件采样率：</source>
        <translation>File sample rate:</translation>
    </message>
    <message>
        <source>按格式（%1 Hz，Opus %2 Hz）</source>
        <translation>By format (%1 Hz, Opus %2 Hz)</translation>
    </message>
</context>
<context>
    <name>AudioFile</name>
    <message>
        <source>无法写入音频文件 &quot;%1&quot;：%2</source>
        <translation>Cannot write the audio file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot;：音频文件名须以 .wav、.flac、.ogg 或 .opus 结尾</source>
        <translation>&quot;%1&quot;: an audio file name must end in .wav, .flac, .ogg or .opus</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>窗口和命令行的语言：zh（简体中文，默认）或 en（英语）。</source>
        <translation>The language of the windows and the command line: zh (Simplified Chinese, the default) or en (English).</translation>
    </message>
    <message>
        <source>把练习文本的摩尔斯音频写入文件（格式取自扩展名：.wav、.flac、.ogg、.opus），不打开窗口。</source>
        <translation>Writes the practice text&apos;s Morse audio to a file (format from its extension: .wav, .flac, .ogg, .opus) without opening the window.</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>从 UTF-8 文本文件读取练习文本（“-”或不给：标准输入）。</source>
        <translation>Reads the practice text from a UTF-8 file (&quot;-&quot; or none: standard input).</translation>
    </message>
    <message>
        <source>速度 (wpm)，默认 12；间隔时间随之改变。</source>
        <translation>Speed [wpm], default 12; the spacing follows it.</translation>
    </message>
    <message>
        <source>间隔时间 (wpm)，默认与速度相同。</source>
        <translation>Character spacing [wpm], default the speed.</translation>
    </message>
    <message>
        <source>音量 0（无声）到 127（最响），默认 7，与窗口的音量滑块开始时相同。</source>
        <translation>Volume from 0 (silent) to 127 (loudest), default 7 as the window&apos;s slider starts.</translation>
    </message>
    <message>
        <source>用扬声器的蜂鸣代替声卡。</source>
        <translation>Keys as the speaker beeps instead of the sound card.</translation>
    </message>
    <message>
        <source>滴声前播放语音。</source>
        <translation>Speaks each character before its tones.</translation>
    </message>
    <message>
        <source>滴声后播放语音。</source>
        <translation>Speaks each character after its tones.</translation>
    </message>
    <message>
        <source>跳过码表中没有的字符（换行当作空格），而不是在第一个这样的字符处停止。</source>
        <translation>Skips characters that are not in the code table (a line break becomes a blank) instead of stopping at the first of them.</translation>
    </message>
    <message>
        <source>--lang 只接受 zh 或 en：“%1”。</source>
        <translation>--lang takes zh or en: &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>多余的参数“%1”。</source>
        <translation>Unexpected argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>选项“--%1”只与 --render 一起使用。</source>
        <translation>The option &apos;--%1&apos; goes with --render only.</translation>
    </message>
    <message>
        <source>“-”与 --text-file 不能同时使用。</source>
        <translation>&apos;-&apos; and --text-file exclude each other.</translation>
    </message>
    <message>
        <source>%1：摩尔斯电码练习程序。

--render 的退出状态：0 文件包含整个文本；1 文本无法读取或文件无法写入（不留下文件）；2 选项或取值被拒绝（不写文件）；3 文件已写入，但在窗口会回到文本开头的字符（换行或码表中没有的字符）处结束（--skip-unknown 跳过这样的字符）；被信号中断时以该信号结束（不留下文件）。</source>
        <translation>%1: Morse-code practice.

Exit status of --render: 0 the file holds the whole text; 1 the text could not be read or the file not written (no file is left); 2 an option or a value was refused (nothing is written); 3 the file is written but ends at a character where the window goes back to the start of the text (a line break or a character not in the code table; --skip-unknown skips them); interrupted by a signal, it ends by that signal (no file is left).</translation>
    </message>
    <message>
        <source>声音频率 (Hz)，默认 750，1 到 5000，且低于 --rate 与 --file-rate 的一半。</source>
        <translation>Tone frequency [Hz], default 750, 1 to 5000 and below half of --rate and --file-rate.</translation>
    </message>
    <message>
        <source>音质：声音的采样频率 (Hz)，默认 3000，至少 3000。</source>
        <translation>Tone sample rate [Hz], default 3000, at least 3000.</translation>
    </message>
    <message>
        <source>文件的采样频率 (Hz)，8000 到 192000；默认 11025（.opus：48000）。</source>
        <translation>The file&apos;s sample rate [Hz], 8000 to 192000; default 11025 (.opus: 48000).</translation>
    </message>
    <message>
        <source>版权所有 © %1
许可证：%2（GNU 通用公共许可证第 3 版或任何更新的版本）&lt;https://www.gnu.org/licenses/gpl-3.0.html&gt;
本程序是自由软件：你可以自由地修改和再发布它。在法律允许的范围内，本程序不提供任何担保。
</source>
        <translation>Copyright © %1
License: %2 (the GNU General Public License, version 3 or any later version) &lt;https://www.gnu.org/licenses/gpl-3.0.html&gt;
This is free software: you are free to change and redistribute it. There is NO WARRANTY, to the extent permitted by law.
</translation>
    </message>
    <message>
        <source>不保存学习记录：抄收练习的成绩与选择只保存在内存中，不写入任何文件。</source>
        <translation>Keep no history: the copy practice rounds and choices are kept in memory only, and no file is written.</translation>
    </message>
</context>
<context>
    <name>HistoryDatabase</name>
    <message>
        <source>历史记录文件 %1 来自较新版本的 Keylark（格式 %2）</source>
        <translation>The history file %1 is from a newer version of Keylark (format %2)</translation>
    </message>
    <message>
        <source>历史记录文件 %1 被另一个程序锁住</source>
        <translation>The history file %1 is locked by another program</translation>
    </message>
    <message>
        <source>磁盘已满，无法写入历史记录文件 %1</source>
        <translation>The disk is full: the history file %1 cannot be written</translation>
    </message>
    <message>
        <source>历史记录文件 %1 已损坏（文件未作改动）</source>
        <translation>The history file %1 is damaged (the file was left as it is)</translation>
    </message>
    <message>
        <source>无法写入历史记录文件 %1：%2</source>
        <translation>Cannot write the history file %1: %2</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>无法建立历史记录文件夹 %1：%2</source>
        <translation>Cannot create the history folder %1: %2</translation>
    </message>
    <message>
        <source>无法打开 %1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>另一个 Keylark 正在使用历史记录 %1</source>
        <translation>Another Keylark is using the history %1</translation>
    </message>
    <message>
        <source>%1。本次练习的成绩只保存在内存中，程序关闭后不再保留</source>
        <translation>%1. The results of this session are kept in memory only and are gone when the program closes</translation>
    </message>
</context>
<context>
    <name>ItemSources</name>
    <message>
        <source>第 %1 行：“%2”无法发报</source>
        <translation>Line %1: “%2” cannot be keyed</translation>
    </message>
</context>
<context>
    <name>KeyingTimings</name>
    <message>
        <source>速度不能为负数</source>
        <translation>The speed cannot be negative</translation>
    </message>
    <message>
        <source>间隔时间不能为负数</source>
        <translation>The spacing cannot be negative</translation>
    </message>
</context>
<context>
    <name>KochLessons</name>
    <message>
        <source>填充字符中没有可以发报的字符</source>
        <translation>The fill characters hold no character that can be keyed</translation>
    </message>
</context>
<context>
    <name>MessageBytes</name>
    <message>
        <source>“%1” (%2)</source>
        <translation>&quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>消息未发送：第 %1 行第 %2 个字符 %3 不是 8 位文本，无法发送</source>
        <translation>Message not sent: character %2 of line %1, %3, is not 8-bit text and cannot be sent</translation>
    </message>
</context>
<context>
    <name>PlaybackSequencer</name>
    <message>
        <source>已读数量:   %1</source>
        <translation>Read:   %1</translation>
    </message>
    <message>
        <source>字符: %1</source>
        <translation>Chars: %1</translation>
    </message>
    <message>
        <source>重读字符:    %1</source>
        <translation>Replay:    %1</translation>
    </message>
</context>
<context>
    <name>PrintPracticeText</name>
    <message>
        <source>打印失败</source>
        <translation>Printing failed</translation>
    </message>
    <message>
        <source>日期 : </source>
        <translation>Date : </translation>
    </message>
    <message>
        <source>字符数量 : </source>
        <translation>Characters : </translation>
    </message>
</context>
<context>
    <name>ProgressSeries</name>
    <message>
        <source>每日正确率</source>
        <translation>Accuracy per day</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>轮数</source>
        <translation>Rounds</translation>
    </message>
    <message>
        <source>正确率 (%)</source>
        <translation>Accuracy (%)</translation>
    </message>
    <message>
        <source>速度变化</source>
        <translation>Speed over time</translation>
    </message>
    <message>
        <source>开始时间 (UTC)</source>
        <translation>Started (UTC)</translation>
    </message>
    <message>
        <source>总速度 (wpm)</source>
        <translation>Overall speed (wpm)</translation>
    </message>
    <message>
        <source>字符速度 (wpm)</source>
        <translation>Character speed (wpm)</translation>
    </message>
    <message>
        <source>每日练习时间</source>
        <translation>Minutes practised per day</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>每个字符的正确率</source>
        <translation>Accuracy per character</translation>
    </message>
    <message>
        <source>字符</source>
        <translation>Character</translation>
    </message>
    <message>
        <source>已发</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>抄对</source>
        <translation>Copied right</translation>
    </message>
    <message>
        <source>最弱</source>
        <translation>Weakest</translation>
    </message>
    <message>
        <source>最常混淆</source>
        <translation>Most confused</translation>
    </message>
    <message>
        <source>抄成</source>
        <translation>Copied as</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Times</translation>
    </message>
    <message>
        <source>最近一轮单词的速度曲线</source>
        <translation>Speed curve of the last round of items</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>速度 (wpm)</source>
        <translation>Speed (wpm)</translation>
    </message>
    <message>
        <source>发报练习</source>
        <translation>Send practice</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>发送速度 (wpm)</source>
        <translation>Sending speed (wpm)</translation>
    </message>
    <message>
        <source>划点比</source>
        <translation>Dash/dot ratio</translation>
    </message>
    <message>
        <source>元素间隔偏差 (%)</source>
        <translation>Element gap deviation (%)</translation>
    </message>
    <message>
        <source>字符间隔偏差 (%)</source>
        <translation>Character gap deviation (%)</translation>
    </message>
    <message>
        <source>词间隔偏差 (%)</source>
        <translation>Word gap deviation (%)</translation>
    </message>
</context>
<context>
    <name>RenderCommand</name>
    <message>
        <source>正在渲染：%1%，音频 %2</source>
        <translation>Rendering: %1%, audio %2</translation>
    </message>
    <message>
        <source>无法读取文本文件 &quot;%1&quot;：%2</source>
        <translation>Cannot read the text file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法读取文本 &quot;%1&quot;：%2</source>
        <translation>Cannot read the text &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>已取消，未写入 &quot;%1&quot;</source>
        <translation>Cancelled, &quot;%1&quot; not written</translation>
    </message>
    <message>
        <source>至多 %1 个字符：&apos;%2&apos;</source>
        <translation>takes at most %1 characters: &apos;%2&apos;</translation>
    </message>
    <message>
        <source>--%1：%2</source>
        <translation>--%1: %2</translation>
    </message>
    <message>
        <source>正在渲染：%1 个字符，音频 %2</source>
        <translation>Rendering: %1 characters, audio %2</translation>
    </message>
    <message>
        <source>声音频率须在 1 到 %1 Hz 之间：%2</source>
        <translation>The tone frequency must be from 1 to %1 Hz: %2</translation>
    </message>
    <message>
        <source>采样频率至少为 %1 Hz：%2</source>
        <translation>The sample rate must be at least %1 Hz: %2</translation>
    </message>
    <message>
        <source>文件采样率须在 %1 到 %2 Hz 之间：%3</source>
        <translation>The file&apos;s sample rate must be from %1 to %2 Hz: %3</translation>
    </message>
    <message>
        <source>--%1 %2 Hz</source>
        <translation>--%1 %2 Hz</translation>
    </message>
    <message>
        <source>--%1（默认）%2 Hz</source>
        <translation>--%1 (default) %2 Hz</translation>
    </message>
    <message>
        <source>%1 须低于 %2 的一半（至多 %3 Hz），否则音调的采样会混叠成别的音高</source>
        <translation>%1 must be below half of %2 (at most %3 Hz), or the tone&apos;s samples fold over to another pitch</translation>
    </message>
    <message>
        <source>%1 须低于 %2 的一半（至多 %3 Hz）</source>
        <translation>%1 must be below half of %2 (at most %3 Hz)</translation>
    </message>
</context>
<context>
    <name>RenderFile</name>
    <message>
        <source>文件采样率须在 %1 到 %2 Hz 之间：%3</source>
        <translation>The file&apos;s sample rate must be from %1 to %2 Hz: %3</translation>
    </message>
    <message>
        <source>声音频率 %1 Hz 须低于文件采样率 %2 Hz 的一半</source>
        <translation>The tone frequency %1 Hz must be below half of the file&apos;s sample rate %2 Hz</translation>
    </message>
</context>
<context>
    <name>RenderKeyer</name>
    <message>
        <source>换行</source>
        <translation>line break</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>音量须在 0 到 127 之间</source>
        <translation>The volume must be from 0 to 127</translation>
    </message>
    <message>
        <source>第 %1 个字符 %2 不在码表中：窗口在此回到开头重新播放，音频到此为止（--skip-unknown 或“跳过码表中没有的字符”跳过这样的字符）</source>
        <translation>Character %1, %2, is not in the code table: the window goes back to the beginning there, and the audio ends there (--skip-unknown or &quot;Skip characters not in the code table&quot; skips such characters)</translation>
    </message>
</context>
<context>
    <name>StepRules</name>
    <message>
        <source>未知的错误</source>
        <translation>Unknown failure</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>没有可用的声音输出，键出的电码听不到（显示照常进行）。已尝试：</source>
        <translation>No sound output is available: the Morse code is keyed without sound (the displays go on as usual). Tried:</translation>
    </message>
    <message>
        <source>没有声音服务器在运行</source>
        <translation>no sound server is running</translation>
    </message>
    <message>
        <source>声音服务器拒绝了连接</source>
        <translation>the sound server refused the connection</translation>
    </message>
    <message>
        <source>没有这个声音设备</source>
        <translation>no such sound device</translation>
    </message>
    <message>
        <source>设备正被其他程序占用</source>
        <translation>the device is in use by another program</translation>
    </message>
    <message>
        <source>没有使用权限</source>
        <translation>not allowed to use it</translation>
    </message>
    <message>
        <source>不支持所需的声音格式</source>
        <translation>the sound format needed is not supported</translation>
    </message>
    <message>
        <source>出错（%1）</source>
        <translation>failed (%1)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>练习文本</source>
        <translation>Practice text</translation>
    </message>
    <message>
        <source>运行指示</source>
        <translation>Running indicator</translation>
    </message>
    <message>
        <source>当前字符</source>
        <translation>Current character</translation>
    </message>
    <message>
        <source>字符计数</source>
        <translation>Character count</translation>
    </message>
    <message>
        <source>已读数量</source>
        <translation>Characters read</translation>
    </message>
    <message>
        <source>填充字符的长度</source>
        <translation>Length of the fill characters</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>在运行时隐藏文本</source>
        <translation>Hide the text</translation>
    </message>
    <message>
        <source>隐藏运行时的字符显示</source>
        <translation>Hide the character shown</translation>
    </message>
    <message>
        <source>重复播放 </source>
        <translation>Repeat </translation>
    </message>
    <message>
        <source>滴声前播放语音</source>
        <translation>Speak before tones</translation>
    </message>
    <message>
        <source>滴声后播放语音 </source>
        <translation>Speak after tones </translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>速度和音调</source>
        <translation>Speed and tone</translation>
    </message>
    <message>
        <source>声音频率(Hz) :</source>
        <translation>Tone (Hz) :</translation>
    </message>
    <message>
        <source>速度  (wpm) :</source>
        <translation>Speed (wpm) :</translation>
    </message>
    <message>
        <source>间隔时间 (wpm) :</source>
        <translation>Spacing (wpm) :</translation>
    </message>
    <message>
        <source>随机内容</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>a - z</source>
        <translation>a - z</translation>
    </message>
    <message>
        <source>1 - 9</source>
        <translation>1 - 9</translation>
    </message>
    <message>
        <source>a - z 和 1-9</source>
        <translation>a - z, 1-9</translation>
    </message>
    <message>
        <source>随机组合</source>
        <translation>Mix</translation>
    </message>
    <message>
        <source>分段 :</source>
        <translation>Group :</translation>
    </message>
    <message>
        <source>填充字符</source>
        <translation>Fill characters</translation>
    </message>
    <message>
        <source>填写</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>声卡</source>
        <translation>Sound card</translation>
    </message>
    <message>
        <source>扬声器</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>音质 </source>
        <translation>Quality </translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>导出音频…</source>
        <translation>Export audio…</translation>
    </message>
    <message>
        <source>a-z 使用 aoa</source>
        <translation>a-z with aoa</translation>
    </message>
    <message>
        <source>所有字符组合 + aoa</source>
        <translation>All characters + aoa</translation>
    </message>
    <message>
        <source>抄收练习</source>
        <translation>Copy practice</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于 %1</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>%1 %2 - 免费软件 - 开发者：Keylark 作者，翻译：简体中文译者 - 2011</source>
        <translation>%1 %2 - free software - developer: the Keylark authors, translator: the Simplified Chinese translator - 2011</translation>
    </message>
    <message>
        <source>发报练习</source>
        <translation>Send practice</translation>
    </message>
    <message>
        <source>主窗口正在播放，不能开始抄收练习</source>
        <translation>The main window is playing, a copy practice round cannot start</translation>
    </message>
    <message>
        <source>正在播放，不能更改主窗口的设置</source>
        <translation>Playing: the main window&apos;s settings cannot be changed now</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>网络连通</source>
        <translation>Network link</translation>
    </message>
    <message>
        <source>接收器</source>
        <translation>Receiver</translation>
    </message>
    <message>
        <source>本地 IP :</source>
        <translation>Local IP :</translation>
    </message>
    <message>
        <source>端口 :</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>自动播放</source>
        <translation>Auto play</translation>
    </message>
    <message>
        <source>隐藏消息文本</source>
        <translation>Hide message text</translation>
    </message>
    <message>
        <source>发报</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>远程 IP  :</source>
        <translation>Remote IP :</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>%1端口</source>
        <translation>%1 port</translation>
    </message>
    <message>
        <source>消息未发送：上一条消息还在发送</source>
        <translation>Message not sent: the last message is still being sent</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>已发：</source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>抄收：</source>
        <translation>Copy: </translation>
    </message>
    <message>
        <source>&lt;p&gt;红：抄错 %1，蓝：漏抄 %2，绿：多抄 %3，漏掉的分组间隔：%4&lt;/p&gt;</source>
        <translation>&lt;p&gt;Red: wrong %1, blue: missed %2, green: extra %3, group gaps missed: %4&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;每个字符：%1&lt;/p&gt;</source>
        <translation>&lt;p&gt;Each character: %1&lt;/p&gt;</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>&lt;p&gt;最常混淆：%1&lt;/p&gt;</source>
        <translation>&lt;p&gt;Most confused: %1&lt;/p&gt;</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;正确率达到 90%：可以进入下一课&lt;/b&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;90% or more: on to the next lesson&lt;/b&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>抄收练习</source>
        <translation>Copy practice</translation>
    </message>
    <message>
        <source>抄收练习正在进行，主窗口不能开始播放</source>
        <translation>A copy practice round is playing, the main window cannot start playback</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save results</translation>
    </message>
    <message>
        <source>抄收成绩.csv</source>
        <translation>copy-results.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>来源：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Koch 课程</source>
        <translation>Koch lessons</translation>
    </message>
    <message>
        <source>填充字符</source>
        <translation>Fill characters</translation>
    </message>
    <message>
        <source>a - z</source>
        <translation>a - z</translation>
    </message>
    <message>
        <source>0 - 9</source>
        <translation>0 - 9</translation>
    </message>
    <message>
        <source>a - z 和 0 - 9</source>
        <translation>a - z and 0 - 9</translation>
    </message>
    <message>
        <source>随机组合</source>
        <translation>Random mix</translation>
    </message>
    <message>
        <source>课程：</source>
        <translation>Lesson:</translation>
    </message>
    <message>
        <source>时长：</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>%1 分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>下一课</source>
        <translation>Next lesson</translation>
    </message>
    <message>
        <source>已发</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>抄收</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>正确率：</source>
        <translation>Accuracy:</translation>
    </message>
    <message>
        <source>正确率</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>本次成绩</source>
        <translation>Rounds of this run</translation>
    </message>
    <message>
        <source>Koch 第 %1 课</source>
        <translation>Koch lesson %1</translation>
    </message>
    <message>
        <source>已发：%1 · %2 / %3</source>
        <translation>Sent: %1 · %2 / %3</translation>
    </message>
    <message>
        <source>等待抄收完成：%1 秒</source>
        <translation>Waiting for your copy: %1 s</translation>
    </message>
    <message>
        <source>已发：%1 · %2</source>
        <translation>Sent: %1 · %2</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>有 %1 轮抄收成绩尚未保存。要保存吗？</source>
        <translation>%1 round(s) of copy practice not saved. Save them?</translation>
    </message>
    <message>
        <source>字符：%1</source>
        <translation>Characters: %1</translation>
    </message>
    <message>
        <source>字符：主窗口的填充字符</source>
        <translation>Characters: the main window&apos;s fill characters</translation>
    </message>
    <message>
        <source>第 %1 轮  %2  %3/%4 wpm（PARIS %5/%6）  正确率 %7（%8/%9）</source>
        <translation>Round %1  %2  %3/%4 wpm (PARIS %5/%6)  accuracy %7 (%8/%9)</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>导出学习记录</source>
        <translation>Export the history</translation>
    </message>
    <message>
        <source>学习记录.csv</source>
        <translation>history.csv</translation>
    </message>
    <message>
        <source>单词文件</source>
        <translation>Word file</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>薄弱字符强化</source>
        <translation>Weak spots</translation>
    </message>
    <message>
        <source>常用缩语</source>
        <translation>CW abbreviations</translation>
    </message>
    <message>
        <source>Q 简语</source>
        <translation>Q codes</translation>
    </message>
    <message>
        <source>呼号</source>
        <translation>Callsigns</translation>
    </message>
    <message>
        <source>QSO 交换</source>
        <translation>QSO exchanges</translation>
    </message>
    <message>
        <source>选择文件…</source>
        <translation>Choose file…</translation>
    </message>
    <message>
        <source>选择单词文件</source>
        <translation>Choose the word file</translation>
    </message>
    <message>
        <source>单词速度：</source>
        <translation>Item speed:</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>单词速度下限</source>
        <translation>Lowest item speed</translation>
    </message>
    <message>
        <source>单词速度上限</source>
        <translation>Highest item speed</translation>
    </message>
    <message>
        <source>学习记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>学习进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>应用上轮设置</source>
        <translation>Last settings</translation>
    </message>
    <message>
        <source>清除记录…</source>
        <translation>Erase history…</translation>
    </message>
    <message>
        <source>导出记录…</source>
        <translation>Export all…</translation>
    </message>
    <message>
        <source>不保存记录</source>
        <translation>Keep nothing</translation>
    </message>
    <message>
        <source>薄弱字符强化（第 %1 课）</source>
        <translation>Weak characters drill (lesson %1)</translation>
    </message>
    <message>
        <source>单词文件 %1</source>
        <translation>Word file %1</translation>
    </message>
    <message>
        <source>第 %1 项 · %2 wpm</source>
        <translation>Item %1 · %2 wpm</translation>
    </message>
    <message>
        <source>内容：%1 条常用缩语</source>
        <translation>Content: %1 CW abbreviations</translation>
    </message>
    <message>
        <source>内容：%1 条 Q 简语</source>
        <translation>Content: %1 Q codes</translation>
    </message>
    <message>
        <source>内容：随机呼号（中国 B 字头为主）</source>
        <translation>Content: random callsigns (mostly Chinese B prefixes)</translation>
    </message>
    <message>
        <source>内容：信号报告、姓名、QTH、设备、73</source>
        <translation>Content: report, name, QTH, rig, 73</translation>
    </message>
    <message>
        <source>内容：尚未选择单词文件</source>
        <translation>Content: no word file chosen yet</translation>
    </message>
    <message>
        <source>内容：%1（%2 条）</source>
        <translation>Content: %1 (%2 items)</translation>
    </message>
    <message>
        <source>无法读取单词文件 %1：%2</source>
        <translation>Cannot read the word file %1: %2</translation>
    </message>
    <message>
        <source>&lt;p&gt;单词文件 %1：%2 条可以发报。&lt;/p&gt;</source>
        <translation>&lt;p&gt;Word file %1: %2 items can be keyed.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>&lt;p&gt;以下各行含有无法发报的字符，未采用：&lt;/p&gt;</source>
        <translation>&lt;p&gt;These lines hold characters that cannot be keyed and are left out:&lt;/p&gt;</translation>
    </message>
    <message>
        <source>请先选择单词文件（“选择文件…”）</source>
        <translation>Choose a word file first (&quot;Choose file…&quot;)</translation>
    </message>
    <message>
        <source>单词文件中没有可以发报的内容</source>
        <translation>The word file holds nothing that can be keyed</translation>
    </message>
    <message>
        <source>“%1”抄对</source>
        <translation>&quot;%1&quot; right</translation>
    </message>
    <message>
        <source>“%1”抄错</source>
        <translation>&quot;%1&quot; missed</translation>
    </message>
    <message>
        <source>%1. %2  %3  %4 wpm</source>
        <translation>%1. %2  %3  %4 wpm</translation>
    </message>
    <message>
        <source>✓</source>
        <translation>✓</translation>
    </message>
    <message>
        <source>✗</source>
        <translation>✗</translation>
    </message>
    <message>
        <source>&lt;p&gt;抄对 %1 / %2 项；每项的速度 (wpm)：%3&lt;/p&gt;</source>
        <translation>&lt;p&gt;%1 of %2 items right; each item&apos;s speed (wpm): %3&lt;/p&gt;</translation>
    </message>
    <message>
        <source>还没有保存的练习：没有可以应用的设置</source>
        <translation>No round kept yet: there are no settings to apply</translation>
    </message>
    <message>
        <source>要清除全部学习记录吗？清除后无法恢复。</source>
        <translation>Erase the whole history? It cannot be undone.</translation>
    </message>
</context>
<context>
    <name>TForm4</name>
    <message>
        <source>%1：无</source>
        <translation>%1: none</translation>
    </message>
    <message>
        <source>%1 %2 个：平均 %3 单位（标准 %4，%5%），离散 %6</source>
        <translation>%1, %2: mean %3 units (standard %4, %5%), spread %6</translation>
    </message>
    <message>
        <source>发报练习</source>
        <translation>Send practice</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>来源：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Koch 课程</source>
        <translation>Koch lessons</translation>
    </message>
    <message>
        <source>Q 简语</source>
        <translation>Q codes</translation>
    </message>
    <message>
        <source>呼号</source>
        <translation>Callsigns</translation>
    </message>
    <message>
        <source>主窗口的练习文本</source>
        <translation>The main window&apos;s practice text</translation>
    </message>
    <message>
        <source>课程：</source>
        <translation>Lesson:</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>电键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>方式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>自动键 B</source>
        <translation>Iambic B</translation>
    </message>
    <message>
        <source>自动键 A</source>
        <translation>Iambic A</translation>
    </message>
    <message>
        <source>速度 (wpm)：</source>
        <translation>Speed (wpm):</translation>
    </message>
    <message>
        <source>划点比：</source>
        <translation>Dash/dot:</translation>
    </message>
    <message>
        <source>权重：</source>
        <translation>Weight:</translation>
    </message>
    <message>
        <source>直键键：</source>
        <translation>Straight key:</translation>
    </message>
    <message>
        <source>点键：</source>
        <translation>Dot key:</translation>
    </message>
    <message>
        <source>划键：</source>
        <translation>Dash key:</translation>
    </message>
    <message>
        <source>控制</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>发送速度</source>
        <translation>Sending speed</translation>
    </message>
    <message>
        <source>电键区</source>
        <translation>Keying area</translation>
    </message>
    <message>
        <source>电键区：鼠标中键为直键，左键为点，右键为划</source>
        <translation>Keying area: middle button straight key, left dot, right dash</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>正确率：</source>
        <translation>Accuracy:</translation>
    </message>
    <message>
        <source>正确率</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>点、划和间隔的长度</source>
        <translation>Lengths of dots, dashes and spaces</translation>
    </message>
    <message>
        <source>本次成绩</source>
        <translation>Rounds of this run</translation>
    </message>
    <message>
        <source>估计速度：%1 wpm</source>
        <translation>Estimated speed: %1 wpm</translation>
    </message>
    <message>
        <source>主窗口的练习文本是空的</source>
        <translation>The main window&apos;s practice text is empty</translation>
    </message>
    <message>
        <source>&lt;p&gt;速度 %1 wpm，划点比 %2（标准 3）&lt;/p&gt;</source>
        <translation>&lt;p&gt;Speed %1 wpm, dash/dot %2 (standard 3)&lt;/p&gt;</translation>
    </message>
    <message>
        <source>点</source>
        <translation>Dots</translation>
    </message>
    <message>
        <source>划</source>
        <translation>Dashes</translation>
    </message>
    <message>
        <source>元素间隔</source>
        <translation>Element gaps</translation>
    </message>
    <message>
        <source>字符间隔</source>
        <translation>Character gaps</translation>
    </message>
    <message>
        <source>词间隔</source>
        <translation>Word gaps</translation>
    </message>
    <message>
        <source>%1 · 正确率 %2 · %3 wpm · 划点比 %4</source>
        <translation>%1 · accuracy %2 · %3 wpm · dash/dot %4</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Spaces</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>发报练习窗口已打开，不能开始播放</source>
        <translation>The send practice window is open, playback cannot start</translation>
    </message>
    <message>
        <source>其他窗口正在播放，不能打开发报练习</source>
        <translation>Another window is playing, send practice cannot open</translation>
    </message>
    <message>
        <source>常用缩语</source>
        <translation>CW abbreviations</translation>
    </message>
    <message>
        <source>Koch 第 %1 课</source>
        <translation>Koch lesson %1</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>学习进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>导出学习进度</source>
        <translation>Export progress</translation>
    </message>
    <message>
        <source>学习进度.csv</source>
        <translation>progress.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>%1（数据）</source>
        <translation>%1 (figures)</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>共 %1 轮，%2 天</source>
        <translation>%1 rounds on %2 days</translation>
    </message>
    <message>
        <source>%1 行数据，见下方的表格</source>
        <translation>%1 rows of figures, listed in the table below</translation>
    </message>
    <message>
        <source>正确率 (%)</source>
        <translation>Accuracy (%)</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>Minutes</translation>
    </message>
    <message>
        <source>总速度 (wpm)</source>
        <translation>Overall speed (wpm)</translation>
    </message>
    <message>
        <source>字符速度 (wpm)</source>
        <translation>Character speed (wpm)</translation>
    </message>
    <message>
        <source>速度 (wpm)</source>
        <translation>Speed (wpm)</translation>
    </message>
    <message>
        <source>最弱的字符</source>
        <translation>Weakest characters</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Times</translation>
    </message>
    <message>
        <source>%1 抄成 %2</source>
        <translation>%1 copied as %2</translation>
    </message>
    <message>
        <source>抄对</source>
        <translation>Copied right</translation>
    </message>
    <message>
        <source>抄错</source>
        <translation>Missed</translation>
    </message>
    <message>
        <source>第几项</source>
        <translation>Item number</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>无法保存 %1：%2</source>
        <translation>Cannot save %1: %2</translation>
    </message>
    <message>
        <source>%1；发报 %2 轮</source>
        <translation>%1; %2 send rounds</translation>
    </message>
    <message>
        <source>%1（只在内存中，不写入文件）</source>
        <translation>%1 (in memory only, no file written)</translation>
    </message>
    <message>
        <source>发送速度 (wpm)</source>
        <translation>Sending speed (wpm)</translation>
    </message>
</context>
<context>
    <name>TcpReceiver</name>
    <message>
        <source>接收器无法启动：系统资源不足</source>
        <translation>The receiver cannot start: the system is short of resources</translation>
    </message>
    <message>
        <source>接收器未打开：端口 %1 需要管理员权限</source>
        <translation>Receiver not on: port %1 needs administrator rights</translation>
    </message>
    <message>
        <source>接收器未打开：端口 %1 已被占用</source>
        <translation>Receiver not on: port %1 is in use</translation>
    </message>
    <message>
        <source>接收器未打开：端口 %1 无法监听（错误 %2）</source>
        <translation>Receiver not on: port %1 cannot listen (error %2)</translation>
    </message>
    <message>
        <source>收到的文本超出上限，多余的部分已丢弃：练习文本保留了 %1 个字符</source>
        <translation>The received text went past the bound and the rest was dropped: the practice text kept %1 characters</translation>
    </message>
    <message>
        <source>接收器的 %1 个连接都已占用：最久没有发来数据的连接已断开，让位给新的连接</source>
        <translation>All %1 connections of the receiver were busy: the one that had sent nothing for longest was closed to make room for a new one</translation>
    </message>
</context>
<context>
    <name>TcpSender</name>
    <message>
        <source>消息未发送：%1</source>
        <translation>Message not sent: %1</translation>
    </message>
    <message>
        <source>消息只发送了一部分（%1 / %2 字节）：%3</source>
        <translation>Message sent only in part (%1 / %2 bytes): %3</translation>
    </message>
    <message>
        <source>发送已中止</source>
        <translation>the send was stopped</translation>
    </message>
    <message>
        <source>找不到主机 %1</source>
        <translation>host %1 not found</translation>
    </message>
    <message>
        <source>查找主机 %1 超时</source>
        <translation>looking up host %1 timed out</translation>
    </message>
    <message>
        <source>无法连接 %1</source>
        <translation>cannot connect to %1</translation>
    </message>
    <message>
        <source>连接 %1 超时</source>
        <translation>connecting to %1 timed out</translation>
    </message>
    <message>
        <source>%1 不再接收</source>
        <translation>%1 no longer takes bytes</translation>
    </message>
    <message>
        <source>与 %1 的连接中断</source>
        <translation>the connection to %1 broke</translation>
    </message>
    <message>
        <source>发送器无法启动：系统资源不足</source>
        <translation>The sender cannot start: the system is short of resources</translation>
    </message>
</context>
<context>
    <name>WholeNumber</name>
    <message>
        <source>&apos;%1&apos; 不是有效的整数值</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
</context>
</TS>
