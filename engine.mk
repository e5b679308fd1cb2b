# The engine's sources and flags, read by the Makefile (which makes every
# program) and by CMakeLists.txt (the tests, tools, micro-benchmarks and
# fuzzers, which link the engine as a library). Keep every setting a
# one-line `NAME := words` assignment: that is all the CMake side reads.

# Folders of engine sources (every *.cpp in them), plus the operating
# system's folder under platform/ (platform/<system>/*.cpp).
ENGINE_DIRS := board uci search tt eval book syzygy platform

# The entry point: in the programs, not in the library the tests link.
ENGINE_MAIN := uci/main.cpp
# The one source compiled once per program: the lean program's with
# ENGINE_LEAN_DEFINES, and both with the version from the VERSION file.
ENGINE_EDITION := uci/edition.cpp
ENGINE_LEAN_DEFINES := -DTOLMARIN_LEAN=1
# The processor check sits in front of everything else and is compiled for
# the baseline processor. It and the level it checks are x86 only.
ENGINE_CHECK := platform/processor_check.cpp
ENGINE_CHECK_FLAGS := -march=x86-64 -mtune=generic -fno-lto
ENGINE_X86_ONLY := platform/processor_check.cpp platform/processor_level.cpp
# The network compiled into every program (eval/embedded_network.h), and the
# build tool that checks a network file and writes it as a C++ source.
ENGINE_NETWORK := eval/default.nnue
ENGINE_NETWORK_EMBEDDER := tools/embed_network.cpp

# Compiler flags of every engine object; the release optimisation level.
ENGINE_STD := -std=c++20
ENGINE_WARNINGS := -Wall -Wextra -Wno-unused-parameter
ENGINE_OPTIMISE := -O3 -DNDEBUG
ENGINE_LINK := -pthread

# Processor levels of the x86-64 release binaries; ARCH= also takes native
# (the building machine, the default), x86-64-v4, which is left out here
# since it searched no faster than x86-64-v3 on an AVX-512 processor
# (Zen 4), and aarch64 (cross-compiled).
ENGINE_LEVELS := x86-64 x86-64-v2 x86-64-v3
ENGINE_ALL_LEVELS := native x86-64 x86-64-v2 x86-64-v3 x86-64-v4
