# The Windows side of the platform layer under Wine, as one CTest test of this build: make test builds
# test_platform_win32.exe in VELMORA_WIN_BUILD_DIR (scripts/win32_tests.sh build) before CTest runs it. Without
# mingw-w64, Wine or xvfb-run the test reports itself skipped.
set(VELMORA_WIN_BUILD_DIR "${PROJECT_SOURCE_DIR}/build-win" CACHE PATH "Build folder of the Windows cross build")
add_test(NAME test_platform_win32
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/win32_tests.sh" run "${VELMORA_WIN_BUILD_DIR}")
set_tests_properties(test_platform_win32 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${VELMORA_TEST_TIMEOUT})
