# The updater accepts a package only from a signer whose certificate subject holds the publisher word of the
# build. Every subject holds the empty word, so a build without one would install any validly signed package:
# configuring such a build stops here. `cmake -DWORD=<word> -P cmake/signer_word.cmake` runs the same check alone.
function(velmora_require_signer_word word)
    string(STRIP "${word}" stripped)
    if(stripped STREQUAL "")
        message(FATAL_ERROR "VELMORA_UPDATER_EXPECTED_CERT_SUBJECT is empty or blank: the updater would accept any signer")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    velmora_require_signer_word("${WORD}")
endif()
