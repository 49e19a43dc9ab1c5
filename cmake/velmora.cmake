# One library per source folder and one GoogleTest executable per tested folder.
#
# velmora_library(<folder> PUBLIC <targets...> PRIVATE <targets...>)
#   builds every .cpp under src/<folder> into the library velmora_<folder>, which sees only its own headers and
#   those of the libraries it links.
# velmora_tests(<folder> DEPS <targets...>)
#   builds every .cpp under tests/<folder> into test_<folder> and registers its tests with CTest.
# A folder without sources yet makes no target.

include("${CMAKE_CURRENT_LIST_DIR}/system_forms.cmake")

# Unity builds: a target's files compiled a few at a time in one translation unit, so the heavy headers (Qt,
# nlohmann-json, spdlog, GoogleTest) are parsed and their templates instantiated once per batch instead of once
# per file. File-local names must therefore be unique within a target: test files keep their helpers in a
# namespace named after the file. Turn it off for quick incremental work on one file.
option(VELMORA_UNITY_BUILD "Compile targets in unity batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 32 CACHE STRING "Files per unity batch (a remainder of a quarter batch or less joins the last)")

function(velmora_unity target)
    if(VELMORA_UNITY_BUILD)
        # Batched once every folder is read, so that a file another folder keeps out (SKIP_UNITY_BUILD_INCLUSION)
        # stays out. A deferred call reads its arguments when it runs: the target's name is written in now.
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL velmora_unity_batches [[${target}]])")
    endif()
endfunction()

# Writes the batches of a target, its .cpp files in their order a batch at a time, and compiles them instead of
# the files. CMake's own UNITY_BUILD (before 4.0) names every file by its absolute path, so a clone in another
# folder shares none of its batches through the compiler cache; these name each file relative to the batch's
# folder, the same text in every clone when the build folder sits at the same place in it. __FILE__ (test
# failures, log lines) is then a path from the build folder instead of one into the clone that filled the cache.
function(velmora_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(unity_dir "${binary_dir}/unity/${target}")
    # This machine's forms of the system's facilities (cmake/system_forms.cmake) are batched apart from the rest.
    set(other_members "")
    set(system_members "")
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
        get_source_file_property(skip "${source}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(header_only "${source}" TARGET_DIRECTORY ${target} HEADER_FILE_ONLY)
        if(source MATCHES "\\.cpp$" AND NOT skip AND NOT header_only)
            velmora_is_system_form("${source}" system_form)
            if(system_form)
                list(APPEND system_members "${source}")
            else()
                list(APPEND other_members "${source}")
            endif()
        endif()
    endforeach()
    # The meta-object code that AUTOMOC writes for the target's headers is compiled in its last batch, not as a
    # translation unit of its own: on its own it loads the precompiled header and parses the Qt headers its
    # classes use once more, a few seconds per target even when it is empty, and every library has one.
    set(mocs "")
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
        get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
        if(NOT autogen_dir)
            set(autogen_dir "${binary_dir}/${target}_autogen")
        endif()
        set(mocs "${autogen_dir}/mocs_compilation.cpp")
    endif()
    # A remainder of a quarter batch or less joins the batch before it: a batch of a few files costs nearly what
    # a full one does, the headers they all include being most of it.
    math(EXPR slack "${VELMORA_UNITY_BATCH_SIZE} / 4")
    set(batches "")
    set(members ${other_members} ${system_members})
    list(LENGTH members count)
    list(LENGTH other_members first_end)
    if(first_end EQUAL 0)
        set(first_end ${count})
    endif()
    set(first 0)
    while(first LESS count)
        # The batches of the files other than the system forms end where those begin.
        if(first LESS first_end)
            set(group_end ${first_end})
        else()
            set(group_end ${count})
        endif()
        list(LENGTH batches index)
        math(EXPR rest "${group_end} - ${first} - ${VELMORA_UNITY_BATCH_SIZE}")
        if(rest GREATER slack)
            set(size ${VELMORA_UNITY_BATCH_SIZE})
        else()
            math(EXPR size "${group_end} - ${first}")
        endif()
        list(SUBLIST members ${first} ${size} batch)
        math(EXPR first "${first} + ${size}")
        # The meta-object code joins the last batch of the files other than the system forms.
        if(automoc AND first EQUAL first_end)
            list(APPEND batch "${mocs}")
        endif()
        set(text "/* Generated by cmake/velmora.cmake: one unity batch of ${target}. */\n")
        foreach(source IN LISTS batch)
            cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${unity_dir}" OUTPUT_VARIABLE relative)
            string(APPEND text "#include \"${relative}\"\n")
        endforeach()
        # Rewritten only when the text changes, so a new configure recompiles nothing.
        file(CONFIGURE OUTPUT "${unity_dir}/unity_${index}.cxx" CONTENT "${text}" @ONLY)
        list(APPEND batches "${unity_dir}/unity_${index}.cxx")
    endwhile()
    if(batches)
        # __FILE__ of a batched file (a test failure, a log line) names it from the checkout, "tests/core/x.cpp",
        # whether the compiler is handed the batch by absolute path or, through ccache, from the build folder.
        cmake_path(RELATIVE_PATH PROJECT_SOURCE_DIR BASE_DIRECTORY "${unity_dir}" OUTPUT_VARIABLE up)
        cmake_path(RELATIVE_PATH unity_dir BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE from_build)
        target_sources(${target} PRIVATE ${batches})
        set_source_files_properties(${batches} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
            "-fmacro-prefix-map=${unity_dir}/${up}/=;-fmacro-prefix-map=${from_build}/${up}/=")
        set_source_files_properties(${members} ${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
endfunction()

# Precompiled headers: the heavy third-party headers that nearly every file includes. With gcc they are
# compiled twice in all, once for the libraries and programs and once (with GoogleTest) for the test executables,
# each by a small target of its own whose header every other target reuses: the flags that gcc checks (standard,
# -fPIC, warnings, sanitizers) are the same everywhere, and the definitions that differ between targets
# (QT_WIDGETS_LIB and the like) appear in none of these headers. Clang refuses a header built under other
# definitions, so with clang each target compiles its own.
option(VELMORA_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)
set(VELMORA_PCH_HEADERS <functional> <map> <memory> <mutex> <optional> <string> <string_view> <vector>
    <nlohmann/json.hpp> <spdlog/logger.h> <QString>)
set(VELMORA_TEST_PCH_HEADERS <gtest/gtest.h>)

# The target that owns a precompiled header: an object library of one empty file, linked to what its headers need.
function(velmora_pch_owner owner)
    set(source "${CMAKE_BINARY_DIR}/${owner}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "/* Generated by cmake/velmora.cmake: the object of ${owner}. */\n")
    add_library(${owner} OBJECT "${source}")
    target_link_libraries(${owner} PRIVATE ${ARGN})
endfunction()

if(VELMORA_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VELMORA_SHARED_PCH ON)
    velmora_pch_owner(velmora_shared_pch Qt6::Core nlohmann_json::nlohmann_json spdlog::spdlog)
    target_precompile_headers(velmora_shared_pch PRIVATE ${VELMORA_PCH_HEADERS})
    velmora_pch_owner(velmora_shared_test_pch Qt6::Core nlohmann_json::nlohmann_json spdlog::spdlog GTest::gtest)
    target_precompile_headers(velmora_shared_test_pch PRIVATE ${VELMORA_PCH_HEADERS} ${VELMORA_TEST_PCH_HEADERS})
endif()

# velmora_pch(<target>) for a library or program, velmora_pch(<target> TEST) for a test executable.
function(velmora_pch target)
    if(NOT VELMORA_PRECOMPILED_HEADERS)
        return()
    endif()
    if(VELMORA_SHARED_PCH)
        if("TEST" IN_LIST ARGN)
            target_precompile_headers(${target} REUSE_FROM velmora_shared_test_pch)
        else()
            target_precompile_headers(${target} REUSE_FROM velmora_shared_pch)
        endif()
    elseif("TEST" IN_LIST ARGN)
        target_precompile_headers(${target} PRIVATE ${VELMORA_PCH_HEADERS} ${VELMORA_TEST_PCH_HEADERS})
    else()
        target_precompile_headers(${target} PRIVATE ${VELMORA_PCH_HEADERS})
    endif()
endfunction()

# The subfolders declared as libraries of their own before their package's folder (settings/file, the reader of
# the settings file that the updater links too): velmora_library records them, the package leaves them out.
function(velmora_inner_libraries folder out)
    get_property(declared GLOBAL PROPERTY VELMORA_LIBRARY_FOLDERS)
    set(inner "")
    foreach(other IN LISTS declared)
        string(FIND "${other}" "${folder}/" at)
        if(at EQUAL 0)
            list(APPEND inner "${other}")
        endif()
    endforeach()
    set(${out} ${inner} PARENT_SCOPE)
endfunction()

# The sources of one folder; a package's widget layer (<folder>/ui/) and a subfolder declared as a library before
# it are targets of their own and left out here.
function(velmora_folder_sources folder out)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    if(folder STREQUAL "ui")
        # The shell below the widget layer is a library of its own.
        list(FILTER sources EXCLUDE REGEX "/ui/shell/")
    else()
        list(FILTER sources EXCLUDE REGEX "/${folder}/ui/")
    endif()
    velmora_inner_libraries(${folder} inner)
    foreach(subfolder IN LISTS inner)
        list(FILTER sources EXCLUDE REGEX "/${subfolder}/")
    endforeach()
    # The Windows side of the platform layer is built by the cross build of win32/ only.
    list(FILTER sources EXCLUDE REGEX "/src/platform/win32/")
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A folder's target name: "otc/ui" gives "otc_ui".
function(velmora_target_name folder out)
    string(REPLACE "/" "_" name "${folder}")
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# A library's own include tree, build/include/<target>: its folder of src/ rebuilt from links to each entry, a
# package's widget layer, the shell below ui and the Windows side left out as its sources are. A library sees its
# own tree and those of the libraries it links: a header of a library it does not declare is not found.
function(velmora_include_tree target folder out)
    set(tree "${CMAKE_BINARY_DIR}/include/${target}")
    set(into "${tree}/${folder}")
    file(MAKE_DIRECTORY "${into}")
    file(GLOB entries RELATIVE "${PROJECT_SOURCE_DIR}/src/${folder}" "${PROJECT_SOURCE_DIR}/src/${folder}/*")
    if(folder STREQUAL "ui")
        list(REMOVE_ITEM entries "shell")
    else()
        list(REMOVE_ITEM entries "ui")
    endif()
    if(folder STREQUAL "platform")
        list(REMOVE_ITEM entries "win32")
    endif()
    velmora_inner_libraries(${folder} inner)
    foreach(subfolder IN LISTS inner)
        cmake_path(GET subfolder FILENAME name)
        cmake_path(GET subfolder PARENT_PATH parent)
        if(parent STREQUAL folder)
            list(REMOVE_ITEM entries "${name}")
        endif()
    endforeach()
    # Links are removed one by one (never a recursive removal, which could follow one into the sources).
    file(GLOB links RELATIVE "${into}" "${into}/*")
    foreach(link IN LISTS links)
        if(NOT link IN_LIST entries)
            file(REMOVE "${into}/${link}")
        endif()
    endforeach()
    foreach(entry IN LISTS entries)
        if(NOT IS_SYMLINK "${into}/${entry}")
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}/${entry}" "${into}/${entry}" SYMBOLIC)
        endif()
    endforeach()
    set(${out} "${tree}" PARENT_SCOPE)
endfunction()

# The headers a library may include outside what it declares, each with its reason (cmake/layering_exceptions.txt):
# linked one by one into build/include/<target>_exceptions, which the library and its users see.
function(velmora_layering_exceptions target)
    file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/layering_exceptions.txt" lines REGEX "^${target} ")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^${target} +([^ ]+).*$" "\\1" header "${line}")
        set(tree "${CMAKE_BINARY_DIR}/include/${target}_exceptions")
        cmake_path(GET header PARENT_PATH parent)
        file(MAKE_DIRECTORY "${tree}/${parent}")
        if(NOT IS_SYMLINK "${tree}/${header}")
            file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${header}" "${tree}/${header}" SYMBOLIC)
        endif()
        target_include_directories(${target} PUBLIC "${tree}")
    endforeach()
endfunction()

# Every library's folder and dependencies, for the include check (scripts/check_includes.py, CTest
# layering.includes): written at the end of the configure to build/layering.json.
function(velmora_layering_record target folder public private)
    string(REPLACE ";" "\", \"" public_items "${public}")
    string(REPLACE ";" "\", \"" private_items "${private}")
    if(public)
        set(public_items "\"${public_items}\"")
    endif()
    if(private)
        set(private_items "\"${private_items}\"")
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_LAYERING
        "  {\"target\": \"${target}\", \"folder\": \"${folder}\", \"public\": [${public_items}], \"private\": [${private_items}]}")
endfunction()

function(velmora_layering_write)
    get_property(records GLOBAL PROPERTY VELMORA_LAYERING)
    list(JOIN records ",\n" text)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/layering.json" CONTENT "{\"libraries\": [\n${text}\n]}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velmora_layering_write)

# velmora_library(<folder> [PUBLIC <targets...>] [PRIVATE <targets...>]): a dependency is PUBLIC when the
# library's headers include it, PRIVATE otherwise; the include check holds both to what the files include.
function(velmora_library folder)
    cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
    velmora_folder_sources(${folder} sources)
    if(NOT sources)
        return()
    endif()
    velmora_target_name(${folder} name)
    set(target velmora_${name})
    set_property(GLOBAL APPEND PROPERTY VELMORA_LIBRARY_FOLDERS "${folder}")
    add_library(${target} STATIC ${sources})
    velmora_include_tree(${target} ${folder} tree)
    target_include_directories(${target} PUBLIC "${tree}")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    velmora_layering_exceptions(${target})
    velmora_layering_record(${target} ${folder} "${ARG_PUBLIC}" "${ARG_PRIVATE}")
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    velmora_unity(${target})
    velmora_pch(${target})
endfunction()

function(velmora_tests folder)
    cmake_parse_arguments(ARG "EACH_TEST" "" "DEPS" ${ARGN})
    velmora_folder_sources(${folder} sources)
    velmora_target_name(${folder} name)
    if(NOT sources OR NOT TARGET velmora_${name})
        return()
    endif()
    set(target test_${name})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE velmora_test_main ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    velmora_unity(${target})
    velmora_pch(${target} TEST)
    if(ARG_EACH_TEST)
        velmora_register_tests(${target} EACH_TEST)
    else()
        velmora_register_tests(${target})
    endif()
    # A program whose tests set the wall clock by hand is one whose results may hang on the real date:
    # tests/CMakeLists.txt runs these again on other days (scripts/date_sweep.sh).
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" injected REGEX "ManualClock|double wall\\(\\) const override" LIMIT_COUNT 1)
        if(injected)
            set_property(GLOBAL APPEND PROPERTY VELMORA_WALL_CLOCK_TESTS ${target})
            break()
        endif()
    endforeach()
endfunction()

# CTest runs each test executable as one test, its GoogleTest tests one after the other in one process, and
# several executables at once. A process for every test (gtest_discover_tests) cost ten times the CPU of the tests
# themselves: starting a test program with Qt takes about 80 ms, and most tests take a few milliseconds. A failure
# prints the executable's output with the failed tests listed at its end; GTEST_FILTER picks tests, and
# -DVELMORA_CTEST_PER_TEST=ON registers every test on its own again. A target whose tests mostly wait (the
# scenarios played with the real program) is registered test by test (EACH_TEST), so that its waits overlap.
option(VELMORA_CTEST_PER_TEST "Register every GoogleTest test as a CTest test of its own" OFF)
# A bound on a hang, not a speed goal: the pharmacist's day, played and its identity check read (every raster
# page through OCR), took 580 s on 15 busy cores, and CI may have two.
set(VELMORA_TEST_TIMEOUT 1800 CACHE STRING "Seconds one CTest test may run")

function(velmora_register_tests target)
    set(environment "VELMORA_DATA_DIR=${PROJECT_SOURCE_DIR}/data")
    if(VELMORA_CTEST_PER_TEST OR "EACH_TEST" IN_LIST ARGN)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VELMORA_TEST_TIMEOUT})
    else()
        # Brief: only the failed tests and the summary are printed.
        add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${VELMORA_TEST_TIMEOUT})
    endif()
endfunction()
