# This machine's forms of the system's facilities: the files a Windows build of the two programs leaves out, the
# Windows side (src/platform/win32/) defining what they define. Each entry is a path from the checkout, or the start
# of one ("src/core/posix_" takes every file so named). The unity batches keep these files apart from the others,
# so that scripts/windows_build_check.py can tell what the programs' other objects call in them (nm) and compile
# the others alone for Windows.
set(VELMORA_SYSTEM_FORMS
    # The simulated desk.
    src/platform/desk/
    # POSIX: files named so, and the facilities whose Windows form is platform/win32/win32_<name>.cpp.
    src/core/posix_
    src/platform/posix_
    src/platform/child_process.cpp
    src/platform/command_runner.cpp
    src/platform/exclusive_file.cpp
    src/platform/executable_names.cpp
    src/platform/line_end.cpp
    src/platform/private_temp.cpp
    src/platform/shared_file.cpp
    src/platform/single_instance.cpp
    src/platform/thread_cpu.cpp
    src/platform/qt/quit_request.cpp
    # inotify.
    src/platform/notifying_folder_watcher.cpp)

# Whether <source> (an absolute path) is one of this machine's forms.
function(velmora_is_system_form source out)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    set(found OFF)
    foreach(entry IN LISTS VELMORA_SYSTEM_FORMS)
        string(FIND "${relative}" "${entry}" at)
        if(at EQUAL 0)
            set(found ON)
            break()
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# build/windows_build.json, for the checks of scripts/windows_build_check.py: the two programs, every target of
# this tree they link, and the system forms. Written once every target is defined.
function(velmora_windows_build_write)
    set(pending velmora_wp velmora_updater_wp)
    set(closure "")
    while(pending)
        list(POP_FRONT pending target)
        if(NOT TARGET ${target} OR target IN_LIST closure)
            continue()
        endif()
        list(APPEND closure ${target})
        get_target_property(links ${target} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "^velmora_")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    list(JOIN closure "\", \"" targets)
    list(JOIN VELMORA_SYSTEM_FORMS "\", \"" forms)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/windows_build.json" CONTENT
        "{\"source_dir\": \"${PROJECT_SOURCE_DIR}\",\n \"programs\": [\"velmora_wp\", \"velmora_updater_wp\"],\n \"targets\": [\"${targets}\"],\n \"system_forms\": [\"${forms}\"]}\n"
        @ONLY)
endfunction()
