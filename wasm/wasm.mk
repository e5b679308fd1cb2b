# --- WebAssembly engine, compiled with emscripten -------------------------
#
#   make wasm        -> build/wasm/: the engine for node (tolmarin.js, an
#                       npm package) and for browsers (worker.js)
#   make wasm-node   -> only what node needs (tolmarin, threaded and single)
#
# Needs Debian's emscripten (em++) and node-acorn, whose JavaScript
# optimiser runs on node with NODE_PATH=/usr/share/nodejs. The same sources
# and flags as the native programs (engine.mk) with platform/wasm/ for the
# host, built twice: with threads (shared memory: node, or a browser page
# that is cross-origin isolated) and as one thread that takes turns with the
# command loop (any browser). Each is linked for node, where files are the
# host's own, and for a web worker.

WASM ?= build/wasm
WASM_CXX ?= em++
WASM_OBJ := $(WASM)/obj
# Where Debian's node-acorn is, for emscripten's optimiser (and only there).
WASM_RUN := env NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

# The engine's portable sources (no processor level to check here, and the clock is
# platform/wasm/clock.cpp, one for all workers); of the POSIX layer, what emscripten's
# system calls give as they are (files; mappings, which emscripten reads into
# memory, since the host maps no files; pthreads for the threads).
WASM_SOURCES := $(filter-out $(ENGINE_X86_ONLY) $(ENGINE_EDITION) platform/clock.cpp,$(sort $(wildcard $(addsuffix /*.cpp,$(ENGINE_DIRS))))) \
    $(wildcard platform/wasm/*.cpp) platform/posix/regular_file.cpp platform/posix/file_mapping.cpp
WASM_THREADS_SOURCES := $(WASM_SOURCES) platform/posix/native_thread.cpp
WASM_SINGLE_SOURCES := $(WASM_SOURCES) $(wildcard platform/wasm/fibers/*.cpp)

# WebAssembly's 128-bit vector instructions, for the network's vector code.
# The search itself works on 64-bit bitboards, which the compiler hardly
# vectorises: with the network off, bench/compare.sh measured 1.003 and,
# later, 1.045 (5 pairs, a busy machine) against a build without. Every
# browser of the last years has them; WASM_SIMD= builds without.
WASM_SIMD ?= -msimd128
WASM_FLAGS := $(ENGINE_STD) $(ENGINE_WARNINGS) $(ENGINE_OPTIMISE) $(WASM_SIMD) -I. $(WASM_CXXFLAGS)
WASM_THREADS_FLAGS := $(WASM_FLAGS) -pthread

# Memory grows as "Hash" asks, up to the 4 GB a module can have; it starts
# with room for the default threads' stacks (16 MB each) and tables.
WASM_LINK := -O3 -sMODULARIZE=1 -sEXPORT_NAME=TolmarinEngine -sALLOW_MEMORY_GROWTH=1 \
    -sMAXIMUM_MEMORY=4GB -sEXIT_RUNTIME=1 -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_tolmarin_send_line,_tolmarin_end_input \
    -sEXPORTED_RUNTIME_METHODS=stringToUTF8,lengthBytesUTF8,ccall \
    -sDEFAULT_PTHREAD_STACK_SIZE=4MB
# The command loop runs on a worker of its own (PROXY_TO_PTHREAD), so the
# host's thread stays free for what the workers ask of it (output, files,
# new workers). The pool starts small and grows to the threads started.
# Growing shared memory costs only the JavaScript side a little, which
# emscripten warns of.
WASM_THREADS_LINK := $(WASM_LINK) -pthread -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=4 \
    -sPTHREAD_POOL_SIZE_STRICT=0 -sINITIAL_MEMORY=256MB -Wno-pthreads-mem-growth
# One thread: the search and the command loop take turns as fibers, which
# need Asyncify; condition variables and naps then hand the turn over.
WASM_SINGLE_LINK := $(WASM_LINK) -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sINITIAL_MEMORY=64MB \
    $(foreach f,pthread_cond_wait pthread_cond_timedwait pthread_cond_signal pthread_cond_broadcast nanosleep,-Wl,--wrap=$(f))
WASM_NODE := -sENVIRONMENT=node -sNODERAWFS=1 --pre-js wasm/node_pre.js
WASM_WEB := -sENVIRONMENT=worker

# Every object serves both programs but the edition's, compiled once per
# program (tolmarin-lean for node, threaded, with the lean definition).
WASM_COMMON_OBJECTS := $(patsubst %.cpp,$(WASM_OBJ)/threads/%.o,$(WASM_THREADS_SOURCES)) \
    $(WASM_OBJ)/threads/embedded_network.o
WASM_THREADS_OBJECTS := $(WASM_COMMON_OBJECTS) $(WASM_OBJ)/threads/edition.o
WASM_LEAN_OBJECTS := $(WASM_COMMON_OBJECTS) $(WASM_OBJ)/threads/edition-lean.o
WASM_SINGLE_OBJECTS := $(patsubst %.cpp,$(WASM_OBJ)/single/%.o,$(WASM_SINGLE_SOURCES)) $(WASM_OBJ)/single/edition.o \
    $(WASM_OBJ)/single/embedded_network.o

# The engines, and the JavaScript around them: the node launcher and
# package, and the web worker.
WASM_ENGINES := $(WASM)/tolmarin-node.js $(WASM)/tolmarin-node-single.js $(WASM)/tolmarin-lean-node.js \
    $(WASM)/tolmarin-web.js $(WASM)/tolmarin-web-single.js
WASM_SCRIPTS := $(WASM)/tolmarin.js $(WASM)/engine_io.js $(WASM)/index.mjs $(WASM)/worker.js $(WASM)/bin/tolmarin \
    $(WASM)/bin/tolmarin-lean \
    $(WASM)/package.json $(WASM)/README.md

.PHONY: wasm wasm-node wasm-check

wasm: wasm-check $(WASM_ENGINES) $(WASM_SCRIPTS)

# What the tests use: tolmarin for node, both flavours, with its scripts.
wasm-node: wasm-check $(WASM)/tolmarin-node.js $(WASM)/tolmarin-node-single.js $(WASM_SCRIPTS)

wasm-check:
	@command -v $(WASM_CXX) > /dev/null || \
	    { echo "make wasm needs $(WASM_CXX) (Debian: emscripten, node-acorn)"; exit 1; }

# The network compiled in, as the native programs have it (network_rules).
$(eval $(call network_rules,$(WASM)))

# The objects of one flavour: 1 = its folder under $(WASM_OBJ), 2 = the
# name of its compile flags. The edition is compiled once per program.
define wasm_objects
$(WASM_OBJ)/$(1)/%.o: %.cpp
	@mkdir -p $$(@D)
	$$(WASM_RUN) $$(WASM_CXX) $$($(2)) -MMD -MP -c $$< -o $$@
$(WASM_OBJ)/$(1)/embedded_network.o: $(WASM)/network/embedded_network.cpp
	@mkdir -p $$(@D)
	$$(WASM_RUN) $$(WASM_CXX) $$($(2)) -MMD -MP -c $$< -o $$@
$(WASM_OBJ)/$(1)/edition.o $(WASM_OBJ)/$(1)/edition-lean.o: $(ENGINE_EDITION) VERSION
	@mkdir -p $$(@D)
	$$(WASM_RUN) $$(WASM_CXX) $$($(2)) $$(EDITION_FLAGS) $$(EDITION_DEFINES) -MMD -MP -c $$< -o $$@
endef
$(eval $(call wasm_objects,threads,WASM_THREADS_FLAGS))
$(eval $(call wasm_objects,single,WASM_FLAGS))
$(WASM_OBJ)/threads/edition-lean.o: EDITION_DEFINES := $(ENGINE_LEAN_DEFINES)

# One engine: 1 = its file, 2 = the name of its objects, 3 = of its link
# flags, 4 = of its host's (WASM_NODE, WASM_WEB); node's also reads its
# start-up script.
define wasm_engine
$(WASM)/$(1): $$($(2)) wasm/wasm.mk $(if $(filter WASM_NODE,$(4)),wasm/node_pre.js)
	$$(WASM_RUN) $$(WASM_CXX) $$(filter %.o,$$^) -o $$@ $$($(3)) $$($(4))
endef
$(eval $(call wasm_engine,tolmarin-node.js,WASM_THREADS_OBJECTS,WASM_THREADS_LINK,WASM_NODE))
$(eval $(call wasm_engine,tolmarin-lean-node.js,WASM_LEAN_OBJECTS,WASM_THREADS_LINK,WASM_NODE))
$(eval $(call wasm_engine,tolmarin-web.js,WASM_THREADS_OBJECTS,WASM_THREADS_LINK,WASM_WEB))
$(eval $(call wasm_engine,tolmarin-node-single.js,WASM_SINGLE_OBJECTS,WASM_SINGLE_LINK,WASM_NODE))
$(eval $(call wasm_engine,tolmarin-web-single.js,WASM_SINGLE_OBJECTS,WASM_SINGLE_LINK,WASM_WEB))

$(WASM)/bin/%: wasm/%
	@mkdir -p $(@D)
	cp $< $@
	chmod 755 $@

$(WASM)/package.json: wasm/package.json VERSION
	@mkdir -p $(@D)
	sed 's/@VERSION@/$(VERSION)/' $< > $@

$(WASM)/%: wasm/%
	@mkdir -p $(@D)
	cp $< $@

-include $(WASM_THREADS_OBJECTS:.o=.d) $(WASM_SINGLE_OBJECTS:.o=.d) $(WASM_OBJ)/threads/edition-lean.d
