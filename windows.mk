# --- Windows programs, cross-compiled with MinGW-w64 ----------------------
#
#   make windows [ARCH=<level>]   -> build/windows/tolmarin.exe, tolmarin-lean.exe
#
# Needs Debian's g++-mingw-w64-x86-64-posix (the posix thread model gives
# std::thread); the tests run the programs with wine64. The same sources and
# flags as the Linux programs (engine.mk), with platform/windows/ for the
# system, linked statically so the programs need no DLL beyond Windows' own.
# The entry point runs the processor check before the static initialisers.
# No profile-guided build: its training run would need Windows.

WINDOWS_CXX ?= x86_64-w64-mingw32-g++-posix
WINDOWS ?= build/windows
WINDOWS_PROGRAMS ?= $(PROGRAMS)
# The default level is x86-64-v2 (ARCH=native would name this machine).
WINDOWS_LEVEL := $(if $(filter command line override,$(origin ARCH)),$(ARCH),x86-64-v2)
WINDOWS_LINK := -static -Wl,-e,tolmarin_entry
WINDOWS_BUILD = $(MAKE) plain-program CXX=$(WINDOWS_CXX) ENGINE_OS=windows PGO=no STATIC=yes \
    LDFLAGS="$(WINDOWS_LINK)"
WINDOWS_DIST_FILES := $(foreach p,$(PROGRAMS),$(foreach l,$(ENGINE_LEVELS),dist/$(p)-$(VERSION)-windows-$(l).exe))

.PHONY: windows

windows:
	@command -v $(WINDOWS_CXX) > /dev/null || \
	    { echo "make windows needs $(WINDOWS_CXX) (Debian: g++-mingw-w64-x86-64-posix)"; exit 1; }
	+$(foreach p,$(WINDOWS_PROGRAMS),$(WINDOWS_BUILD) PROGRAM=$(p) ARCH=$(WINDOWS_LEVEL) \
	    OBJ=$(WINDOWS)/obj/$(p)-$(WINDOWS_LEVEL) OUT=$(WINDOWS)/$(p).exe &&) true

# make dist adds the Windows programs of every level, with their checksums in
# the same SHA256SUMS, when the cross-compiler is installed.
ifneq ($(shell command -v $(WINDOWS_CXX) 2>/dev/null),)
DIST_EXTRA += $(WINDOWS_DIST_FILES)
dist: $(WINDOWS_DIST_FILES)
else ifneq ($(filter dist,$(MAKECMDGOALS)),)
$(warning $(WINDOWS_CXX) not found: dist/ gets no Windows programs)
endif

define windows_dist_rule
dist/$(1)-$(VERSION)-windows-$(2).exe: $(ENGINE_SOURCES) $(wildcard platform/windows/*.cpp) $(ENGINE_MAIN) $(ENGINE_CHECK) engine.mk windows.mk VERSION
	+$$(WINDOWS_BUILD) PROGRAM=$(1) ARCH=$(2) OBJ=build/dist/windows-$(1)-$(2) OUT=$$@
endef
$(foreach p,$(PROGRAMS),$(foreach l,$(ENGINE_LEVELS),$(eval $(call windows_dist_rule,$(p),$(l)))))
