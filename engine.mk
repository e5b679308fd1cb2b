# The engine's sources and flags: the one list that both build paths read.
# The Makefile includes this file (the plain-make build of testers, install
# and dist); CMakeLists.txt parses it. Keep every setting a one-line
# `NAME := words` assignment: that is all the CMake side understands.

# Folders of engine sources (every *.cpp in them), plus the operating
# system's folder under platform/ (platform/$(ENGINE_OS)/*.cpp, if any).
ENGINE_DIRS := board uci search tt eval book syzygy platform

# The folders whose sources the lean definition changes: the CMake build
# compiles them once per program and the other folders once for both. A
# release test holds the other folders to that (none of their sources may
# include a file that mentions TOLMARIN_LEAN).
ENGINE_LEAN_DIRS := search uci

# Sources of the programs only, not of the engine library that the tests
# link: the entry point, and the processor check, which sits in front of
# everything else and is compiled for the baseline processor.
ENGINE_MAIN := uci/main.cpp
ENGINE_CHECK := platform/processor_check.cpp
ENGINE_CHECK_FLAGS := -march=x86-64 -mtune=generic -fno-lto

# Compiler flags of every engine object; the release optimisation level.
ENGINE_STD := -std=c++20
ENGINE_WARNINGS := -Wall -Wextra -Wno-unused-parameter
ENGINE_OPTIMISE := -O3 -DNDEBUG
ENGINE_LEAN_DEFINES := -DTOLMARIN_LEAN=1
ENGINE_LINK := -pthread

# Link-time optimisation and profile-guided optimisation (trained on
# "bench") of the release programs.
ENGINE_LTO := -flto=auto
ENGINE_PGO_GENERATE := -fprofile-generate
ENGINE_PGO_USE := -fprofile-use -fprofile-correction -Wno-missing-profile
ENGINE_PGO_TRAINING := bench 16 1 13
# The same with Clang: front-end instrumentation; the build appends the
# profile's path (=<folder>/%p.profraw, =<folder>/engine.profdata), and the
# raw profiles of the training runs are merged by the llvm-profdata of the
# compiler's own LLVM.
ENGINE_CLANG_PGO_GENERATE := -fprofile-instr-generate
ENGINE_CLANG_PGO_USE := -fprofile-instr-use
ENGINE_CLANG_PGO_QUIET := -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date

# Release programs for Linux are position-dependent: a table lookup then
# addresses the table directly instead of through a base register, which
# made the search 2-3 % faster (the program's image loses address-space
# randomisation; its stack, heap and libraries keep it).
ENGINE_NO_PIE := -fno-pie
ENGINE_NO_PIE_LINK := -no-pie

# Release binaries carry their C++ runtime, so they need only the C library.
ENGINE_STATIC_LINK := -static-libstdc++ -static-libgcc

# Processor levels of the release binaries; ARCH= also takes native (the
# building machine, the default) and x86-64-v4, which is left out here since
# it searched no faster than x86-64-v3 on an AVX-512 processor (Zen 4).
ENGINE_LEVELS := x86-64 x86-64-v2 x86-64-v3

# The operating system's folder under platform/: posix, or windows for the
# MinGW build (make ENGINE_OS=windows CXX=x86_64-w64-mingw32-g++-posix ...).
ENGINE_OS := posix
