# Shared steps of the screenshot scripts (sourced, POSIX sh). Needs the package xvfb.
#
#   screenshot_build BUILD TARGET...   configures BUILD (Release) when it has no build.ninja yet,
#                                      then builds the targets
#   screenshot_run DISPLAY SCREEN PROGRAM ARGS...
#                                      runs PROGRAM on a private Xvfb server at DISPLAY with the
#                                      screen SCREEN (e.g. 800x600x24) and the xcb platform; the
#                                      server is stopped when the script ends; docs/ is made

screenshot_build()
{
    build=$1
    shift
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_C_COMPILER=/usr/bin/clang -DCMAKE_CXX_COMPILER=/usr/bin/clang++ >/dev/null
    fi
    cmake --build "$build" --target "$@"
}

screenshot_run()
{
    display=$1
    screen=$2
    shift 2
    Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null || true' EXIT INT TERM
    sleep 1
    mkdir -p docs
    # Qt wants a runtime folder of the user's own: a private one for this run.
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/qvf-runtime-XXXXXX")
    trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$runtime"' EXIT INT TERM
    DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime "$@"
}
