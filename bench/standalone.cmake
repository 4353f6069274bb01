# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# What a benchmark that is a project of its own shares: the language settings, warnings as
# errors, and the program's libraries built from the tree above (only what it links is built).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
add_compile_options(-Wall -Wextra -Werror)

get_filename_component(keylark_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_subdirectory(${keylark_root} keylark EXCLUDE_FROM_ALL)
