# Quick start: `make bench` builds the release programs and prints the
# benchmark figures; `make test` builds everything and runs every test.
#
# One set of rules below makes every program (release, processor levels,
# the testers' EXE= build, dist, Windows and aarch64): one compiler choice,
# one training sequence, one position-dependent rule. CMake builds only the
# tests, tools, micro-benchmarks and fuzzers, in the release folder, where
# its tests find the programs made here.
#
# Engine testers build with only make and a compiler:
#   make -j EXE=<name> [CXX=<compiler>]   -> ./<name>, the optimised native tolmarin
# (./<name>.exe with OS=Windows_NT, as MinGW's make on Windows sets it).

include engine.mk

# What the command line or the environment may set; empty unless set.
EXE ?=
B ?=
EVALFILE ?=
OS ?=
DESTDIR ?=
CPPFLAGS ?=
CXXFLAGS ?=
LDFLAGS ?=

VERSION := $(shell cat VERSION)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PROGRAMS := tolmarin tolmarin-lean
HOST_MACHINE := $(shell uname -m 2>/dev/null)
HOST_SYSTEM := $(shell uname -s 2>/dev/null)

# A distribution's package build (dpkg-buildpackage and debhelper set
# DEB_HOST_ARCH or DEB_BUILD_ARCH; PACKAGE_BUILD=yes says so elsewhere) must
# ship programs that run on every processor of the architecture and are
# built by the system's compiler: there ARCH defaults to the baseline level
# of the target (x86-64, or aarch64 on 64-bit ARM) and CXX to c++. Anywhere
# else ARCH defaults to native (the building machine) and CXX to Clang where
# it is trained best (below). ARCH= or CXX= given always win.
PACKAGE_BUILD ?= $(if $(DEB_HOST_ARCH)$(DEB_BUILD_ARCH),yes)
PACKAGE_MACHINE := $(or $(DEB_HOST_GNU_CPU),$(HOST_MACHINE))
PACKAGE_ARCH := $(if $(filter aarch64 arm64,$(PACKAGE_MACHINE)),aarch64,x86-64)
ARCH ?= $(if $(filter yes,$(PACKAGE_BUILD)),$(PACKAGE_ARCH),native)

# The operating system of the programs: windows where make runs with
# OS=Windows_NT (Windows sets it; a cross build may too), posix elsewhere.
# Its folder platform/$(ENGINE_OS)/ holds the system's layer.
ENGINE_OS ?= $(if $(filter Windows_NT,$(OS)),windows,posix)
EXE_SUFFIX := $(if $(filter windows,$(ENGINE_OS)),.exe)
# Programs for another processor or system than this one: they are linked
# statically and trained under an emulator (qemu, Wine) where one is found.
CROSS_ARM := $(if $(filter aarch64,$(ARCH)),$(if $(filter aarch64,$(HOST_MACHINE)),,yes))
CROSS_WINDOWS := $(if $(filter windows,$(ENGINE_OS)),$(if $(filter Linux Darwin %BSD,$(HOST_SYSTEM)),yes))

# The compiler, unless CXX names one (on the command line or in the
# environment): the cross-compiler of another processor or system; else
# Clang where it and the llvm-profdata of its own LLVM are installed
# (trained on bench, Clang 14's programs searched 2-6 % faster here than
# GCC 12's, trained the same way); else the system's c++.
WINDOWS_CXX ?= x86_64-w64-mingw32-g++-posix
# Extra link flags of a target (Clang's MinGW build below).
TARGET_LINK ?=
ARM_CXX ?= aarch64-linux-gnu-g++
CLANG_PROFDATA := $(shell clang++ -print-prog-name=llvm-profdata 2>/dev/null)
ifeq ($(origin CXX),default)
ifneq ($(CROSS_ARM),)
CXX := $(ARM_CXX)
else ifneq ($(CROSS_WINDOWS),)
CXX := $(WINDOWS_CXX)
else ifeq ($(PACKAGE_BUILD),yes)
CXX := c++
else
CXX := $(if $(filter /%,$(CLANG_PROFDATA)),$(if $(wildcard $(CLANG_PROFDATA)),clang++,c++),c++)
endif
endif
CXX_IS_CLANG := $(if $(findstring clang,$(shell $(CXX) --version 2>/dev/null)),yes)
# Clang's profile tool; with GCC the training run writes the profile itself.
PROFDATA := $(if $(CXX_IS_CLANG),$(shell $(CXX) -print-prog-name=llvm-profdata 2>/dev/null))
PROFDATA_FOUND := $(if $(filter /%,$(PROFDATA)),$(wildcard $(PROFDATA)))

# How the training run starts a program of another processor or system.
QEMU_ARM := $(shell command -v qemu-aarch64 2>/dev/null)
WINE := $(firstword $(wildcard /usr/lib/wine/wine64) $(shell command -v wine64 2>/dev/null))
WINE_PREFIX := $(abspath build/wineprefix)
RUNNER := $(if $(CROSS_ARM),$(QEMU_ARM),$(if $(CROSS_WINDOWS),$(if $(WINE),env WINEDEBUG=-all WINEPREFIX=$(WINE_PREFIX) $(WINE))))
CAN_RUN := $(if $(CROSS_ARM)$(CROSS_WINDOWS),$(RUNNER),yes)

# Switches of every build:
#   PGO=yes|no     train on bench (default: yes where the compiler can and
#                  the programs can run here, natively or emulated)
#   LTO=yes|no     link-time optimisation (default: yes with GCC)
#   STATIC=yes|no  link everything in, C library included (default: yes for
#                  dist and the cross builds)
#   PIE=yes|no     position-independent programs (default: no on Linux:
#                  a table lookup then addresses the table directly, which
#                  made the search 2-3 % faster; the program's image loses
#                  address-space randomisation, its stack and heap keep it)
# CPPFLAGS, CXXFLAGS and LDFLAGS from the command line or the environment
# come after the project's own flags (as dpkg-buildflags gives them).
PGO ?= $(if $(CAN_RUN),$(if $(CXX_IS_CLANG),$(if $(PROFDATA_FOUND),yes,no),yes),no)
LTO ?= $(if $(CXX_IS_CLANG),no,yes)
STATIC ?= $(if $(CROSS_ARM)$(filter windows,$(ENGINE_OS)),yes,no)
PIE ?= no

# One folder per processor level: build/release is the native one.
RELEASE := build/release$(if $(filter native,$(ARCH)),,-$(ARCH))
SANITIZE := build/sanitize
FUZZ := build/fuzz

.DELETE_ON_ERROR:
.DEFAULT_GOAL := $(if $(EXE),exe,release)
.PHONY: all release programs bench test check test-release test-sanitize fuzz fuzz-run clean exe dist \
        install uninstall windows build-programs check-levels tsan FORCE

# --- The programs of one build folder --------------------------------------
#
# make build-programs B=<folder> builds $(B)/tolmarin and $(B)/tolmarin-lean
# (PROGRAMS= may name one) for ARCH, ENGINE_OS and CXX. Every file but
# ENGINE_EDITION is compiled once for both programs. Trained (PGO=yes): the
# instrumented programs in $(B)/training run bench (ENGINE_PGO_TRAINING)
# whenever they were relinked, and $(B) is then built with that profile.
# A change of compiler or flags rebuilds the whole folder, a changed header
# the objects that include it.

ENGINE_PGO_TRAINING := bench 16 1 13
PROFILE := $(abspath $(B))/profile
# GCC names an object's profile, and keys the profiles of its functions
# with internal linkage, by the object's auxiliary base name (by default
# from the object's path, which differs between the phases): both phases
# name it after the final object (-dumpbase), so that the final objects
# find every function's counts.
ifeq ($(CXX_IS_CLANG),yes)
PGO_GENERATE := -fprofile-instr-generate=$(PROFILE)/%p.profraw
PGO_USE := -fprofile-instr-use=$(PROFILE)/engine.profdata -Wno-profile-instr-unprofiled \
    -Wno-profile-instr-out-of-date
PGO_MERGE = $(PROFDATA) merge -o $(PROFILE)/engine.profdata $(PROFILE)/*.profraw
PGO_OBJECT_NAME =
else
PGO_GENERATE := -fprofile-generate=$(PROFILE)
PGO_USE := -fprofile-use=$(PROFILE) -fprofile-correction -Wno-missing-profile
PGO_MERGE = true
PGO_OBJECT_NAME = $(if $(filter yes,$(PGO)),-dumpbase $(basename $(patsubst $(B)/training/%,$(B)/%,$@)))
endif

# MinGW's GCC 12, trained and optimised at link time, warns falsely that
# std::string's operator+ (in libstdc++'s own code) may move more bytes
# than an object can hold.
WINDOWS_LTO_QUIET := -Wno-stringop-overflow
# A comma inside a function call.
, := ,
LEVEL_FLAGS := $(if $(filter aarch64,$(ARCH)),,-march=$(ARCH))
# A cross build for Windows takes only its own flags: the environment's
# CPPFLAGS, CXXFLAGS and LDFLAGS are the host's (dpkg's -Wl,-z,relro, say,
# stops MinGW's linker); given on the command line they still apply.
own_flags = $(if $(and $(CROSS_WINDOWS),$(filter environment,$(origin $(1)))),,$($(1)))
USER_CPPFLAGS = $(call own_flags,CPPFLAGS)
USER_CXXFLAGS = $(call own_flags,CXXFLAGS)
USER_LDFLAGS = $(call own_flags,LDFLAGS)
NO_PIE := $(if $(filter posix,$(ENGINE_OS)),$(filter-out yes,$(PIE)))
ENGINE_FLAGS := $(ENGINE_STD) $(ENGINE_WARNINGS) $(ENGINE_OPTIMISE) $(LEVEL_FLAGS) -I. \
    $(if $(filter yes,$(LTO)),-flto=auto) $(if $(NO_PIE),-fno-pie) $(USER_CPPFLAGS) $(USER_CXXFLAGS)
ENGINE_LINK_FLAGS := $(ENGINE_LINK) \
    $(if $(filter yes,$(STATIC)),$(if $(NO_PIE)$(filter windows,$(ENGINE_OS)),-static,-static-pie), \
      $(if $(NO_PIE),-no-pie)) \
    $(if $(filter windows,$(ENGINE_OS)),-Wl$(,)-e$(,)tolmarin_entry $(WINDOWS_LTO_QUIET)) $(TARGET_LINK) $(USER_LDFLAGS)

ENGINE_SOURCES := $(filter-out $(ENGINE_EDITION) $(if $(filter aarch64,$(ARCH)),$(ENGINE_X86_ONLY)), \
    $(sort $(wildcard $(addsuffix /*.cpp,$(ENGINE_DIRS)) platform/$(ENGINE_OS)/*.cpp)))
EDITION_FLAGS := -DTOLMARIN_VERSION='"$(VERSION)"'

# The network compiled into the programs: eval/default.nnue, or with
# EVALFILE=<file> (OpenBench's network builds) that file, in whose programs
# "Use Network" then starts on. The build tool checks the file (that it is
# there and a regular file, its header, sizes and checksum) before any object
# is compiled; a bad one stops the build with one line, and no program is
# linked. A missing file is looked for again on every run.
NETWORK_FILE := $(or $(EVALFILE),$(ENGINE_NETWORK))
NETWORK_DEFAULT_ON := $(if $(EVALFILE),on,off)
NETWORK_SETTINGS := $(NETWORK_FILE) $(NETWORK_DEFAULT_ON)
# The build tool runs here: it is compiled by the programs' compiler unless
# that one makes programs for another processor or system.
HOST_CXX ?= $(if $(CROSS_ARM)$(CROSS_WINDOWS),c++,$(CXX))
HOST_EXE_SUFFIX := $(if $(CROSS_WINDOWS),,$(EXE_SUFFIX))
# 1 = a build folder: its checked network as a C++ source, rewritten when
# the network file changes or another one is named.
define network_rules
$(1)/network/embed_network$(HOST_EXE_SUFFIX): $(ENGINE_NETWORK_EMBEDDER)
	@mkdir -p $$(@D)
	$(HOST_CXX) $(ENGINE_STD) $(ENGINE_WARNINGS) -O1 $$< -o $$@
$(1)/network/embedded_network.cpp: $(1)/network/embed_network$(HOST_EXE_SUFFIX) \
    $(or $(wildcard $(NETWORK_FILE)),FORCE) $(1)/network/settings
	$$< $(NETWORK_FILE) $$@ $(NETWORK_DEFAULT_ON)
ifneq ($$(file <$(1)/network/settings),$(NETWORK_SETTINGS))
$(1)/network/settings: FORCE
	@mkdir -p $$(@D)
	@printf '%s\n' '$(NETWORK_SETTINGS)' > $$@
endif
endef

# Flags of one object beyond the phase's (the processor check's), and the
# edition's definitions (the lean program's).
OBJECT_FLAGS :=
EDITION_DEFINES :=
# The objects, and the programs linked from them, of one phase.
# 1 = the phase's folder, 2 = its flags, 3 = what its objects wait for.
define phase_rules
$(1)/obj/%.o: %.cpp $(B)/flags $(3) | $(B)/network/embedded_network.cpp
	@mkdir -p $$(@D)
	$$(CXX) $$(ENGINE_FLAGS) $(2) $$(OBJECT_FLAGS) $$(PGO_OBJECT_NAME) -MMD -MP -c $$< -o $$@
$(1)/obj/embedded_network.o: $(B)/network/embedded_network.cpp $(B)/flags $(3)
	@mkdir -p $$(@D)
	$$(CXX) $$(ENGINE_FLAGS) $(2) $$(PGO_OBJECT_NAME) -MMD -MP -c $$< -o $$@
$(1)/obj/$(ENGINE_CHECK:.cpp=.o): OBJECT_FLAGS := $(ENGINE_CHECK_FLAGS)
$(1)/obj/edition.o $(1)/obj/edition-lean.o: $(ENGINE_EDITION) VERSION $(B)/flags $(3) | $(B)/network/embedded_network.cpp
	@mkdir -p $$(@D)
	$$(CXX) $$(ENGINE_FLAGS) $(2) $$(EDITION_FLAGS) $$(EDITION_DEFINES) $$(PGO_OBJECT_NAME) -MMD -MP -c $$< -o $$@
$(1)/obj/edition-lean.o: EDITION_DEFINES := $(ENGINE_LEAN_DEFINES)
$(1)/tolmarin$(EXE_SUFFIX): $(patsubst %.cpp,$(1)/obj/%.o,$(ENGINE_SOURCES)) $(1)/obj/edition.o \
    $(1)/obj/embedded_network.o
	$$(CXX) $$(ENGINE_FLAGS) $(2) $$^ -o $$@ $$(ENGINE_LINK_FLAGS)
$(1)/tolmarin-lean$(EXE_SUFFIX): $(patsubst %.cpp,$(1)/obj/%.o,$(ENGINE_SOURCES)) $(1)/obj/edition-lean.o \
    $(1)/obj/embedded_network.o
	$$(CXX) $$(ENGINE_FLAGS) $(2) $$^ -o $$@ $$(ENGINE_LINK_FLAGS)
-include $(patsubst %.cpp,$(1)/obj/%.d,$(ENGINE_SOURCES)) $(1)/obj/edition.d $(1)/obj/edition-lean.d \
    $(1)/obj/embedded_network.d
endef

ifneq ($(B),)
# What the objects were built with: rewritten only when it changes, which
# then rebuilds them all (another compiler, level, switch or flag); a dry
# run (make -n) shows that rebuild and writes nothing.
BUILD_SIGNATURE := $(CXX) $(shell $(CXX) --version 2>/dev/null | head -n 1) | $(ENGINE_FLAGS) \
    | $(ENGINE_LINK_FLAGS) | PGO=$(PGO) $(PGO_GENERATE) $(PGO_USE) | $(ENGINE_OS) $(RUNNER)
ifneq ($(file <$(B)/flags),$(BUILD_SIGNATURE))
$(B)/flags: FORCE
	@mkdir -p $(@D)
	@printf '%s\n' '$(subst ','\'',$(BUILD_SIGNATURE))' > $@
endif
$(eval $(call network_rules,$(B)))
ifeq ($(PGO),yes)
$(eval $(call phase_rules,$(B)/training,$(PGO_GENERATE),))
$(eval $(call phase_rules,$(B),$(PGO_USE),$(B)/profile/trained))
else
$(eval $(call phase_rules,$(B),,))
endif
endif

build-programs: $(addprefix $(B)/,$(addsuffix $(EXE_SUFFIX),$(PROGRAMS)))

# The training run: every program of the folder runs bench once; GCC's
# counts of the objects both programs share add up, Clang's raw profiles
# are merged into one.
$(B)/profile/trained: $(addprefix $(B)/training/,$(addsuffix $(EXE_SUFFIX),$(PROGRAMS)))
	rm -rf $(PROFILE) && mkdir -p $(PROFILE)
	@for p in $(PROGRAMS); do echo "training $$p on $(ENGINE_PGO_TRAINING)"; \
	  (cd $(PROFILE) && $(RUNNER) $(abspath $(B))/training/$$p$(EXE_SUFFIX) $(ENGINE_PGO_TRAINING) \
	    < /dev/null > $$p.log 2>&1) || \
	  { echo "the training run of $$p failed: see $(PROFILE)/$$p.log"; exit 1; }; done
	$(PGO_MERGE)
	touch $@

# --- The release programs, the tests, tools and micro-benchmarks ----------

# A build folder's make: JOBS jobs of its own, unless make runs with -j
# (whose jobs it then shares).
SUBMAKE = $(MAKE) --no-print-directory $(if $(filter -j%,$(MAKEFLAGS)),,-j$(JOBS))
# The same for CMake's build, which runs make too: under make -j it shares
# the jobserver (a -j of its own would make it warn and leave it).
CMAKE_JOBS = $(if $(filter -j%,$(MAKEFLAGS)),,-j $(JOBS))

# A compiler named once (CXX=, on the command line or in the environment)
# stays the release folder's compiler until another is named or make clean,
# as a configured build's does: make install then installs what make
# release built.
RELEASE_CXX_FILE := $(RELEASE)/compiler
ifeq ($(filter command line environment,$(origin CXX))$(EXE)$(B),)
ifneq ($(wildcard $(RELEASE_CXX_FILE)),)
RELEASE_CXX := $(file <$(RELEASE_CXX_FILE))
endif
endif
RELEASE_CXX ?= $(CXX)
RELEASE_BUILD = $(SUBMAKE) build-programs B=$(RELEASE) CXX="$(RELEASE_CXX)"

all: release

programs:
	@mkdir -p $(RELEASE)
	$(if $(filter command line environment,$(origin CXX)),@printf '%s\n' '$(CXX)' > $(RELEASE_CXX_FILE))
	+$(RELEASE_BUILD)

# CMake builds in the same folder; without GoogleTest it leaves out the
# unit tests (and a test says so). No tests for another processor here.
CMAKE_FLAGS ?=
# Without CMake the programs are still built (and make bench runs them).
CMAKE ?= cmake
HAVE_CMAKE := $(shell command -v $(CMAKE) 2>/dev/null)
release: programs
ifeq ($(CROSS_ARM),)
ifneq ($(HAVE_CMAKE),)
	$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(RELEASE_CXX)" \
	  -DTOLMARIN_ARCH=$(ARCH) $(CMAKE_FLAGS)
	+$(CMAKE) --build $(RELEASE) $(CMAKE_JOBS)
else
	@echo "cmake not found: the programs are built in $(RELEASE); the tests, tools and" \
	  "micro-benchmarks need CMake 3.20 or later (Debian: cmake)"
endif
endif

bench: release
	bash bench/run.sh $(RELEASE)

test: test-release test-sanitize

# The quick loop of a change: the release build, then the unit and protocol
# tests (a minute or less once the tree is built); make test is the full gate.
# ctest's tests that run make share the jobserver of make -jN (see
# tests/release/source_tree.py), hence the "+".
check: release
	+ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS) -L "unit|protocol"

# The analysis page is built first (test-web, in web/web.mk), where it can
# be, for its browser tests. make test never fetches: without the page's npm
# packages (web/node_modules, which make web fetches) its tests skip.
test-release: release
	$(if $(wildcard web/node_modules),+$(SUBMAKE) test-web,@echo "make test: web/node_modules is missing \
	  (make web fetches the npm packages): the page's tests will skip")
	+ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_SANITIZE=ON
	+cmake --build $(SANITIZE) $(CMAKE_JOBS) --target unit_tests
	+ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -L unit

# The thread sanitizer's tolmarin (build/tsan/tolmarin): it reports the
# transposition table's races, which are by design.
tsan:
	+$(SUBMAKE) build-programs B=build/tsan PROGRAMS=tolmarin PGO=no LTO=no PIE=yes \
	    CXXFLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=thread" LDFLAGS=-fsanitize=thread

# Fuzz targets need clang: make fuzz, then e.g. build/fuzz/fuzz/fuzz_uci -max_total_time=600;
# make fuzz-run SECONDS=N runs every target for N seconds (fuzz/run.sh).
SECONDS ?= 60
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_FUZZ=ON
	+cmake --build $(FUZZ) $(CMAKE_JOBS)

fuzz-run: fuzz
	bash fuzz/run.sh $(FUZZ) $(SECONDS)

# --- The testers' build: ./$(EXE), the native tolmarin ---------------------

EXE_FILE := $(patsubst %.exe.exe,%.exe,$(EXE)$(EXE_SUFFIX))
EXE_BUILD ?= build/exe
# A build that fails leaves no program of that name (testers take one
# found for a build that worked).
exe:
	@rm -f $(EXE_FILE)
	+$(SUBMAKE) build-programs B=$(EXE_BUILD) PROGRAMS=tolmarin
	cp $(EXE_BUILD)/tolmarin$(EXE_SUFFIX) $(EXE_FILE)
	@printf '%s\n' '$(EXE_FILE)' > $(EXE_BUILD)/name

# --- Windows programs, cross-compiled with MinGW-w64 ----------------------
#
#   make windows [ARCH=<level>]   -> build/windows/tolmarin.exe, tolmarin-lean.exe
# (default level x86-64-v2: native would name this machine). Needs Debian's
# g++-mingw-w64-x86-64-posix (its posix thread model gives std::thread).
# Built by Clang with the MinGW target, on that GCC's C++ library, where
# clang++ is installed (WINDOWS_CLANG=no for GCC): untrained, it searched
# 7 % faster under Wine than GCC's program trained under Wine (Debian's
# Clang has no profile run time for Windows). GCC's programs are trained
# under Wine where wine64 is installed.
WINDOWS_LEVEL := $(if $(filter command line,$(origin ARCH)),$(ARCH),x86-64-v2)
WINDOWS_CLANG ?= $(if $(shell command -v clang++ 2>/dev/null),yes,no)
MINGW_LIB := $(patsubst %/,%,$(dir $(shell $(WINDOWS_CXX) -print-libgcc-file-name 2>/dev/null)))
WINDOWS_CLANG_CXX := clang++ --target=x86_64-w64-mingw32 -femulated-tls \
    -isystem $(MINGW_LIB)/include/c++ -isystem $(MINGW_LIB)/include/c++/x86_64-w64-mingw32 \
    -isystem $(MINGW_LIB)/include/c++/backward
WINDOWS_BUILD := ENGINE_OS=windows $(if $(filter yes,$(WINDOWS_CLANG)), \
    CXX="$(WINDOWS_CLANG_CXX)" TARGET_LINK="-L$(MINGW_LIB) -lpthread" PGO=no LTO=no,CXX=$(WINDOWS_CXX))
windows:
	@command -v $(WINDOWS_CXX) > /dev/null || \
	    { echo "make windows needs $(WINDOWS_CXX) (Debian: g++-mingw-w64-x86-64-posix)"; exit 1; }
	+$(SUBMAKE) build-programs B=build/windows ARCH=$(WINDOWS_LEVEL) $(WINDOWS_BUILD)

# --- Release binaries ------------------------------------------------------
#
# dist/<program>-<version>-<system>-<level>[.exe]: every x86-64 level for
# Linux, and for Windows and Linux on aarch64 where their cross-compilers
# are installed; all static, each level's two programs built and trained
# together in build/dist/<system>-<level>. SHA256SUMS covers them all.
DIST_FILES :=
HAVE_WINDOWS_CXX := $(shell command -v $(WINDOWS_CXX) 2>/dev/null)
HAVE_ARM_CXX := $(shell command -v $(ARM_CXX) 2>/dev/null)

# 1 = system and level (linux-x86-64), 2 = the file suffix, 3 = make arguments
define dist_build
DIST_FILES += dist/tolmarin-$(VERSION)-$(1)$(2) dist/tolmarin-lean-$(VERSION)-$(1)$(2)
dist/tolmarin-$(VERSION)-$(1)$(2) dist/tolmarin-lean-$(VERSION)-$(1)$(2) &: FORCE
	+$$(SUBMAKE) build-programs B=build/dist/$(1) STATIC=yes $(3)
	@mkdir -p dist
	@for p in $(PROGRAMS); do cmp -s build/dist/$(1)/$$$$p$(2) dist/$$$$p-$(VERSION)-$(1)$(2) || \
	  cp build/dist/$(1)/$$$$p$(2) dist/$$$$p-$(VERSION)-$(1)$(2); done
endef
$(foreach l,$(ENGINE_LEVELS),$(eval $(call dist_build,linux-$(l),,ARCH=$(l) ENGINE_OS=posix)))
ifneq ($(HAVE_WINDOWS_CXX),)
$(foreach l,$(ENGINE_LEVELS),$(eval $(call dist_build,windows-$(l),.exe,ARCH=$(l) $(WINDOWS_BUILD))))
else ifneq ($(filter dist,$(MAKECMDGOALS)),)
$(warning $(WINDOWS_CXX) not found: dist/ gets no Windows programs)
endif
ifneq ($(HAVE_ARM_CXX),)
$(eval $(call dist_build,linux-aarch64,,ARCH=aarch64 ENGINE_OS=posix CXX=$(ARM_CXX)))
else ifneq ($(filter dist,$(MAKECMDGOALS)),)
$(warning $(ARM_CXX) not found: dist/ gets no aarch64 programs)
endif

dist: $(DIST_FILES)
	cd dist && sha256sum $(notdir $(DIST_FILES)) > SHA256SUMS

# --- Every level with both compilers ---------------------------------------
#
# Checks (compiles, writes nothing) the engine's sources under every level,
# warnings as errors, with each compiler of CHECK_COMPILERS that is found:
# every source at the lowest and the highest level, and at every level the
# sources that test the compiler's processor-feature macros.
CHECK_COMPILERS ?= g++ clang++
CHECK_SOURCES := $(sort $(wildcard $(addsuffix /*.cpp,$(ENGINE_DIRS)) platform/posix/*.cpp))
CHECK_FEATURE_FILES := $(shell grep -l -E '__(SSE|SSSE|AVX|BMI|POPCNT|LZCNT|FMA|F16C|MOVBE|LAHF|GCC_HAVE_SYNC)' \
    $(wildcard $(addsuffix /*.cpp,$(ENGINE_DIRS)) $(addsuffix /*.h,$(ENGINE_DIRS))))
CHECK_FEATURE_SOURCES := $(filter $(CHECK_SOURCES),$(CHECK_FEATURE_FILES) $(CHECK_FEATURE_FILES:.h=.cpp))
CHECK_TARGETS := $(foreach c,$(CHECK_COMPILERS),$(foreach l,$(ENGINE_ALL_LEVELS),check-levels/$(c)/$(l)))
check-levels: $(CHECK_TARGETS)
.PHONY: $(CHECK_TARGETS)
$(CHECK_TARGETS): check-levels/%:
	@set -- $(subst /, ,$*); if ! command -v $$1 > /dev/null; then echo "$$1 not found: not checked"; exit 0; fi; \
	echo "$$1 -march=$$2 -Werror"; \
	$$1 $(ENGINE_STD) $(ENGINE_WARNINGS) $(ENGINE_OPTIMISE) -Werror -march=$$2 -I. -fsyntax-only \
	  $(if $(filter x86-64 x86-64-v4,$(lastword $(subst /, ,$*))),$(CHECK_SOURCES),$(CHECK_FEATURE_SOURCES))

# --- Install ----------------------------------------------------------------

# BINDIR: where the programs go (a package in section games: /usr/games).
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
INSTALL_BIN := $(DESTDIR)$(BINDIR)
MAN6DIR := $(DESTDIR)$(PREFIX)/share/man/man6
DOCDIR := $(DESTDIR)$(PREFIX)/share/doc/tolmarin

install: programs
	install -d $(INSTALL_BIN) $(MAN6DIR) $(DOCDIR)
	install -m 755 $(addprefix $(RELEASE)/,$(PROGRAMS)) $(INSTALL_BIN)
	install -m 644 doc/tolmarin.6 $(MAN6DIR)/tolmarin.6
	printf '.so man6/tolmarin.6\n' > $(MAN6DIR)/tolmarin-lean.6
	chmod 644 $(MAN6DIR)/tolmarin-lean.6
	install -m 644 README.md $(DOCDIR)/README.md

# Removes what install wrote; under DESTDIR (a staging tree) also the
# folders left empty inside it.
STAGED_PREFIX := $(patsubst /%,%,$(PREFIX))
STAGED_BINDIR := $(patsubst /%,%,$(BINDIR))
uninstall:
	rm -f $(addprefix $(INSTALL_BIN)/,$(PROGRAMS)) $(MAN6DIR)/tolmarin.6 $(MAN6DIR)/tolmarin-lean.6
	rm -f $(DOCDIR)/README.md
	rmdir $(DOCDIR) 2>/dev/null || true
ifneq ($(DESTDIR),)
	cd $(DESTDIR) && { rmdir -p $(STAGED_BINDIR) $(STAGED_PREFIX)/share/man/man6 \
	  $(STAGED_PREFIX)/share/doc 2>/dev/null || true; }
endif

# Also the testers' program: the one EXE= names, or the last one built.
clean:
	rm -f $(if $(EXE),$(EXE_FILE)) $(if $(wildcard $(EXE_BUILD)/name),$(file <$(EXE_BUILD)/name))
	rm -rf build dist

# The WebAssembly engine (make wasm) and the analysis page (make web,
# make serve-web).
include wasm/wasm.mk
include web/web.mk
