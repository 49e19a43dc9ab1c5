# One library per source folder and one GoogleTest executable per tested folder.
#
# velmora_library(<folder> DEPS <targets...>)
#   builds every .cpp under src/<folder> into the library velmora_<folder>.
# velmora_tests(<folder> DEPS <targets...>)
#   builds every .cpp under tests/<folder> into test_<folder> and registers its tests with CTest.
# A folder without sources yet makes no target.

# Unity builds: a target's files compiled a few at a time in one translation unit, so the heavy headers (Qt,
# nlohmann-json, spdlog, GoogleTest) are parsed and their templates instantiated once per batch instead of once
# per file. File-local names must therefore be unique within a target: test files keep their helpers in a
# namespace named after the file. Turn it off for quick incremental work on one file.
option(VELMORA_UNITY_BUILD "Compile targets in unity batches" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")

function(velmora_unity target)
    if(VELMORA_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH_SIZE})
    endif()
endfunction()

# Precompiled headers: the heavy third-party headers that nearly every file includes, parsed once per target.
option(VELMORA_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)
set(VELMORA_PCH_HEADERS <functional> <map> <memory> <mutex> <optional> <string> <string_view> <vector>
    <nlohmann/json.hpp> <spdlog/logger.h> <QString>)

function(velmora_pch target)
    if(VELMORA_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${VELMORA_PCH_HEADERS} ${ARGN})
    endif()
endfunction()

# The sources of one folder; a package's widget layer (<folder>/ui/) is a target of its own and left out here.
function(velmora_folder_sources folder out)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h")
    if(NOT folder STREQUAL "ui")
        list(FILTER sources EXCLUDE REGEX "/${folder}/ui/")
    endif()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A folder's target name: "otc/ui" gives "otc_ui".
function(velmora_target_name folder out)
    string(REPLACE "/" "_" name "${folder}")
    set(${out} ${name} PARENT_SCOPE)
endfunction()

function(velmora_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    velmora_folder_sources(${folder} sources)
    if(NOT sources)
        return()
    endif()
    velmora_target_name(${folder} name)
    set(target velmora_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    velmora_unity(${target})
    velmora_pch(${target})
endfunction()

function(velmora_tests folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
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
    velmora_pch(${target} <gtest/gtest.h>)
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VELMORA_DATA_DIR=${PROJECT_SOURCE_DIR}/data" TIMEOUT 300)
endfunction()
