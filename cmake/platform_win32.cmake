# The Windows side of the platform layer under Wine, as one CTest test of this build: make test builds
# test_platform_win32.exe in VELMORA_WIN_BUILD_DIR (scripts/win32_tests.sh build) before CTest runs it. Without
# mingw-w64, Wine or xvfb-run the test reports itself skipped.
set(VELMORA_WIN_BUILD_DIR "${PROJECT_SOURCE_DIR}/build-win" CACHE PATH "Build folder of the Windows cross build")
add_test(NAME test_platform_win32
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/win32_tests.sh" run "${VELMORA_WIN_BUILD_DIR}")
# The error texts again on a French Windows: Wine takes its locale from LC_ALL. One Wine server per prefix, which
# each run ends: the two never run at once.
add_test(NAME test_platform_win32.french
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/win32_tests.sh" run "${VELMORA_WIN_BUILD_DIR}"
    --gtest_filter=ErrorTextInFrench.*)
set_tests_properties(test_platform_win32 test_platform_win32.french PROPERTIES SKIP_RETURN_CODE 77
    TIMEOUT ${VELMORA_TEST_TIMEOUT} RESOURCE_LOCK wine_prefix)
set_tests_properties(test_platform_win32.french PROPERTIES ENVIRONMENT "LC_ALL=fr_FR.UTF-8;VELMORA_TEST_IN_FRENCH=1")

# Beyond the platform layer: every source of both programs compiles for Windows (the cross compiler, syntax only,
# against this machine's library headers), and every function they call in this machine's forms of the system's
# facilities has a Windows definition in the cross build, but for the exceptions win32/README.md lists
# (scripts/windows_build_check.py). Without mingw-w64 (or the cross build, for the second) they report themselves
# skipped.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velmora_windows_build_write)
add_test(NAME windows_build.sources COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/windows_build_check.py"
    sources "${CMAKE_BINARY_DIR}")
add_test(NAME windows_build.symbols COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/scripts/windows_build_check.py"
    symbols "${CMAKE_BINARY_DIR}" "${VELMORA_WIN_BUILD_DIR}")
set_tests_properties(windows_build.sources windows_build.symbols PROPERTIES SKIP_RETURN_CODE 77
    TIMEOUT ${VELMORA_TEST_TIMEOUT})
