# The analysis page: `make web` builds build/web (static files: the page,
# its bundled libraries, the engine's worker and WebAssembly), and
# `make serve-web` serves it on localhost with cross-origin isolation.
# The npm packages come with `npm ci` from web/package-lock.json.
WEB_OUT := build/web
WEB_SRC := web/src
WEB_NPM := web/node_modules/.package-lock.json
WEB_ESBUILD := web/node_modules/.bin/esbuild
WEB_PORT ?= 8000
WEB_SOURCES := $(wildcard $(WEB_SRC)/*)
# The opening names (public domain; see web/openings/README.md).
WEB_OPENINGS := $(sort $(wildcard web/openings/*.tsv))

.PHONY: web web-page web-stand-in serve-web test-web

$(WEB_NPM): web/package.json web/package-lock.json
	cd web && npm ci --no-audit --no-fund
	touch $@

# The page alone, without the engine.
web-page: $(WEB_NPM) $(WEB_SOURCES) $(WEB_OPENINGS) web/tools/licenses.mjs web/tools/openings.mjs
	rm -rf $(WEB_OUT) && mkdir -p $(WEB_OUT)
	$(WEB_ESBUILD) $(WEB_SRC)/page.js --bundle --format=esm --minify --sourcemap --target=es2020 \
	  --legal-comments=none --metafile=$(WEB_OUT)/.page-js.json --outfile=$(WEB_OUT)/page.js --log-level=warning
	$(WEB_ESBUILD) $(WEB_SRC)/page.css --bundle --minify --metafile=$(WEB_OUT)/.page-css.json \
	  --outfile=$(WEB_OUT)/page.css --log-level=warning
	cp $(WEB_SRC)/index.html $(WEB_OUT)/
	node web/tools/openings.mjs $(WEB_OUT)/openings.json $(WEB_OPENINGS)
	node web/tools/licenses.mjs $(WEB_OUT)/.page-js.json $(WEB_OUT)/.page-css.json \
	  $(WEB_OUT)/licenses.txt $(if $(wildcard LICENSE),LICENSE,-)
	rm -f $(WEB_OUT)/.page-*.json

# The engine's browser files: its worker and every script and module of
# build/wasm that it may load; the node builds and launcher stay out.
web: wasm web-page
	cp $(filter-out $(WASM)/tolmarin.js $(wildcard $(WASM)/*-node*), \
	  $(wildcard $(WASM)/*.js $(WASM)/*.wasm)) $(WEB_OUT)/
	test -f $(WEB_OUT)/worker.js

# For work on the page without the WebAssembly engine: a stand-in worker
# that plays legal moves (never shipped).
web-stand-in: web-page
	NODE_PATH=web/node_modules $(WEB_ESBUILD) tests/web/stand_in_worker.js --bundle --format=iife --outfile=$(WEB_OUT)/worker.js --log-level=warning

serve-web: web
	python3 web/serve.py $(WEB_OUT) --port $(WEB_PORT)

# What make test needs of the page: built where emscripten and npm are
# installed, so that its browser tests run. Where the npm packages cannot be
# had (no registry), or the tools are missing, the page's tests skip and say
# why; a page that fails to build fails the run.
test-web:
	@if ! command -v $(WASM_CXX) > /dev/null || ! command -v npm > /dev/null; then \
	  echo "make test: emscripten or npm is missing: the page's tests will skip"; \
	elif ! $(MAKE) --no-print-directory $(WEB_NPM); then \
	  echo "make test: the page's npm packages could not be installed: its tests will skip"; \
	else $(MAKE) --no-print-directory web; fi
