# Quick start: `make bench` builds the release programs and prints the
# benchmark figures; `make test` builds everything and runs every test.
#
# Engine testers build with only make and a compiler:
#   make -j EXE=<name> [CXX=<compiler>]   -> ./<name>, the optimised native tolmarin
# The sources and flags of both build paths come from engine.mk.
include engine.mk

VERSION := $(shell cat VERSION)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARCH ?= native

# The compiler of the release programs, unless CXX names one: Clang where
# it and the llvm-profdata of its own LLVM are installed (trained on bench,
# Clang 14's programs searched 2-6 % faster here than GCC 12's, trained the
# same way), else the system's c++. The sanitizer and fuzzing builds keep
# their own compilers.
CLANG_PROFDATA := $(shell clang++ -print-prog-name=llvm-profdata 2>/dev/null)
ifeq ($(origin CXX),default)
CXX := $(if $(filter /%,$(CLANG_PROFDATA)),$(if $(wildcard $(CLANG_PROFDATA)),clang++,c++),c++)
endif
CXX_IS_CLANG := $(if $(findstring clang,$(shell $(CXX) --version 2>/dev/null)),yes)
# Clang's profile tool; with GCC the training run writes the profile itself.
PROFDATA := $(if $(CXX_IS_CLANG),$(shell $(CXX) -print-prog-name=llvm-profdata 2>/dev/null))
PROFDATA_FOUND := $(if $(filter /%,$(PROFDATA)),$(wildcard $(PROFDATA)))

# One build folder per processor level: build/release is the native one.
RELEASE := build/release$(if $(filter native,$(ARCH)),,-$(ARCH))
SANITIZE := build/sanitize
FUZZ := build/fuzz

PREFIX ?= /usr/local
BINDIR := $(DESTDIR)$(PREFIX)/bin
MAN6DIR := $(DESTDIR)$(PREFIX)/share/man/man6
DOCDIR := $(DESTDIR)$(PREFIX)/share/doc/tolmarin
PROGRAMS := tolmarin tolmarin-lean

# Release binaries of every level: dist/<program>-<version>-linux-<level>.
# DIST_EXTRA names further files of dist/ (other systems' builds, with their
# own rules) that SHA256SUMS must cover.
DIST_OS := linux
DIST_FILES := $(foreach p,$(PROGRAMS),$(foreach l,$(ENGINE_LEVELS),dist/$(p)-$(VERSION)-$(DIST_OS)-$(l)))
DIST_EXTRA ?=

.DELETE_ON_ERROR:

ifdef EXE
.DEFAULT_GOAL := exe
else
.DEFAULT_GOAL := release
endif

.PHONY: all release programs bench test test-release test-sanitize fuzz clean exe dist \
        install uninstall plain-program plain-link

all: release

# --- The CMake build: programs, tests, tools and micro-benchmarks ---------

# The programs are trained on "bench" (profile-guided optimisation): the
# instrumented engine is built in $(RELEASE)/training, and every run that
# relinks it trains it afresh (Clang's raw profiles then merged into one)
# before this folder is built with the profile. PGO=no builds without.
CMAKE_CXX := -DCMAKE_CXX_COMPILER=$(CXX)
CMAKE_RELEASE := -DCMAKE_BUILD_TYPE=Release -DTOLMARIN_ARCH=$(ARCH) $(CMAKE_CXX)
PROFILE := $(abspath $(RELEASE))/profile
TRAINING := $(RELEASE)/training

define cmake_release
$(if $(filter yes,$(PGO)),
	cmake -S . -B $(TRAINING) $(CMAKE_RELEASE) -DTOLMARIN_PGO=generate -DTOLMARIN_PROFILE_DIR=$(PROFILE) \
	  -DTOLMARIN_TESTS=OFF -DTOLMARIN_BENCH=OFF
	cmake --build $(TRAINING) -j $(JOBS) --target $(PROGRAMS)
	if [ ! -e $(PROFILE)/trained ] || [ -n "$$(find $(addprefix $(TRAINING)/,$(PROGRAMS)) -newer $(PROFILE)/trained)" ]; then \
	  rm -rf $(PROFILE) && mkdir -p $(PROFILE) && \
	  for p in $(PROGRAMS); do $(TRAINING)/$$p $(ENGINE_PGO_TRAINING) < /dev/null > $(PROFILE)/$$p.log 2>&1 || exit 1; done && \
	  $(if $(CXX_IS_CLANG),$(PROFDATA) merge -o $(PROFILE)/engine.profdata $(PROFILE)/*.profraw &&) \
	  touch $(PROFILE)/trained; fi)
	cmake -S . -B $(RELEASE) $(CMAKE_RELEASE) -DTOLMARIN_PGO=$(if $(filter yes,$(PGO)),use) -DTOLMARIN_PROFILE_DIR=$(PROFILE)
	cmake --build $(RELEASE) -j $(JOBS) $(1)
endef

release:
	$(call cmake_release)

# Only the two programs (what install needs).
programs:
	$(call cmake_release,--target $(PROGRAMS))

bench: release
	bash bench/run.sh $(RELEASE)

test: test-release test-sanitize

test-release: release
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS) --target unit_tests
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -L unit

# Fuzz targets need clang: make fuzz, then e.g. build/fuzz/fuzz/fuzz_uci -max_total_time=600
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DTOLMARIN_FUZZ=ON
	cmake --build $(FUZZ) -j $(JOBS)

clean:
	rm -rf build dist

# --- The plain-make build: make and a compiler, nothing else -------------
#
# plain-program builds one program, PROGRAM (tolmarin or tolmarin-lean), for
# ARCH into OUT, its objects under OBJ. It is trained on "bench" (PGO=yes,
# the default with GCC, and with Clang where its llvm-profdata is found:
# build instrumented, run the training, rebuild with the profile); GCC's
# programs are also link-time optimised (LTO=yes); STATIC=yes links the C++
# runtime into the program. Another system's build reuses the same lists,
# e.g. ENGINE_OS=windows CXX=x86_64-w64-mingw32-g++-posix LDFLAGS=-static
# PGO=no OUT=dist/tolmarin-$(VERSION)-windows-x86-64.exe (listed in
# DIST_EXTRA for SHA256SUMS).

PROGRAM ?= tolmarin
OBJ ?= build/plain/$(PROGRAM)-$(ARCH)
OUT ?= $(PROGRAM)
STATIC ?= no
PGO ?= $(if $(CXX_IS_CLANG),$(if $(PROFDATA_FOUND),yes,no),yes)
LTO ?= $(if $(CXX_IS_CLANG),no,yes)
PHASE ?=
CLANG_PROFILE := $(abspath $(OBJ))/profile
PGO_GENERATE := $(if $(CXX_IS_CLANG),$(ENGINE_CLANG_PGO_GENERATE)=$(CLANG_PROFILE)/%p.profraw,$(ENGINE_PGO_GENERATE))
PGO_USE := $(if $(CXX_IS_CLANG),$(ENGINE_CLANG_PGO_USE)=$(CLANG_PROFILE)/engine.profdata $(ENGINE_CLANG_PGO_QUIET),$(ENGINE_PGO_USE))
NO_PIE := $(filter posix,$(ENGINE_OS))

ENGINE_SOURCES := $(filter-out $(ENGINE_MAIN) $(ENGINE_CHECK), \
    $(sort $(wildcard $(addsuffix /*.cpp,$(ENGINE_DIRS)) platform/$(ENGINE_OS)/*.cpp)))
PLAIN_OBJECTS := $(patsubst %.cpp,$(OBJ)/%.o,$(ENGINE_SOURCES) $(ENGINE_MAIN))
PLAIN_CHECK := $(patsubst %.cpp,$(OBJ)/%.o,$(ENGINE_CHECK))
PLAIN_FLAGS := $(ENGINE_STD) $(ENGINE_WARNINGS) $(ENGINE_OPTIMISE) -march=$(ARCH) -I. \
    $(if $(filter tolmarin-lean,$(PROGRAM)),$(ENGINE_LEAN_DEFINES)) \
    $(if $(filter yes,$(LTO)),$(ENGINE_LTO)) \
    $(if $(filter generate,$(PHASE)),$(PGO_GENERATE)) \
    $(if $(filter use,$(PHASE)),$(PGO_USE)) \
    $(if $(NO_PIE),$(ENGINE_NO_PIE)) \
    $(CXXFLAGS)
PLAIN_LINK := $(ENGINE_LINK) $(if $(filter yes,$(STATIC)),$(ENGINE_STATIC_LINK)) \
    $(if $(NO_PIE),$(ENGINE_NO_PIE_LINK)) $(LDFLAGS)

# The testers' build: the native tolmarin at ./$(EXE).
exe:
	+$(MAKE) plain-program PROGRAM=tolmarin ARCH=native OBJ=build/plain/exe OUT=$(EXE)

# Always from scratch: the objects of another compiler, level or profile
# must not slip in.
plain-program:
	rm -rf $(OBJ)
ifeq ($(PGO),yes)
	+$(MAKE) plain-link PHASE=generate OUT=$(OBJ)/training-program
	+if (cd $(OBJ) && ./training-program $(ENGINE_PGO_TRAINING) < /dev/null > training.log 2>&1) \
	    $(if $(CXX_IS_CLANG),&& $(PROFDATA) merge -o $(CLANG_PROFILE)/engine.profdata $(CLANG_PROFILE)/*.profraw); then \
	  find $(OBJ) -name '*.o' -delete && $(MAKE) plain-link PHASE=use; \
	else \
	  echo "The training run failed (a cross build?): building without a profile"; \
	  rm -rf $(OBJ) && $(MAKE) plain-link; \
	fi
else
	+$(MAKE) plain-link
endif

plain-link: $(PLAIN_OBJECTS) $(PLAIN_CHECK)
	@mkdir -p $(dir $(OUT))
	$(CXX) $(PLAIN_FLAGS) $^ -o $(OUT) $(PLAIN_LINK)

$(OBJ)/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(PLAIN_FLAGS) -MMD -MP -c $< -o $@

# The processor check runs on the processors the level excludes.
$(PLAIN_CHECK): $(ENGINE_CHECK)
	@mkdir -p $(@D)
	$(CXX) $(PLAIN_FLAGS) $(ENGINE_CHECK_FLAGS) -MMD -MP -c $< -o $@

-include $(PLAIN_OBJECTS:.o=.d) $(PLAIN_CHECK:.o=.d)

# --- Release binaries -----------------------------------------------------

dist: $(DIST_FILES) $(DIST_EXTRA)
	cd dist && sha256sum $(notdir $(DIST_FILES) $(DIST_EXTRA)) > SHA256SUMS

define dist_rule
dist/$(1)-$(VERSION)-$(DIST_OS)-$(2): $(ENGINE_SOURCES) $(ENGINE_MAIN) $(ENGINE_CHECK) engine.mk VERSION
	+$$(MAKE) plain-program PROGRAM=$(1) ARCH=$(2) OBJ=build/dist/$(1)-$(2) OUT=$$@ STATIC=yes
endef
$(foreach p,$(PROGRAMS),$(foreach l,$(ENGINE_LEVELS),$(eval $(call dist_rule,$(p),$(l)))))

# --- Install --------------------------------------------------------------

install: programs
	install -d $(BINDIR) $(MAN6DIR) $(DOCDIR)
	install -m 755 $(addprefix $(RELEASE)/,$(PROGRAMS)) $(BINDIR)
	install -m 644 doc/tolmarin.6 $(MAN6DIR)/tolmarin.6
	printf '.so man6/tolmarin.6\n' > $(MAN6DIR)/tolmarin-lean.6
	chmod 644 $(MAN6DIR)/tolmarin-lean.6
	install -m 644 README.md $(DOCDIR)/README.md

# Removes what install wrote; under DESTDIR (a staging tree) also the
# folders left empty inside it.
STAGED_PREFIX := $(patsubst /%,%,$(PREFIX))
uninstall:
	rm -f $(addprefix $(BINDIR)/,$(PROGRAMS)) $(MAN6DIR)/tolmarin.6 $(MAN6DIR)/tolmarin-lean.6
	rm -f $(DOCDIR)/README.md
	-rmdir $(DOCDIR) 2>/dev/null
ifneq ($(DESTDIR),)
	-cd $(DESTDIR) && rmdir -p $(STAGED_PREFIX)/bin $(STAGED_PREFIX)/share/man/man6 \
	  $(STAGED_PREFIX)/share/doc 2>/dev/null
endif

# The Windows programs (make windows) and their part of make dist.
include windows.mk
include wasm/wasm.mk
include web/web.mk
