#!/usr/bin/env python3
"""The cross compiler's own <bits/fs_path.h> (std::filesystem::path), rewritten so that every place narrow text
becomes a path warns (-Werror refuses it): the Windows check, and the cross build of the Windows libraries
(win32/CMakeLists.txt), put the rewritten copy first on their include path.

On Windows, libstdc++ reads narrow text made a path in the ANSI code page (or the C locale), never as UTF-8: a
patient's "HÉLÈNE" joined to a folder as a std::string names "HÃ‰LÃˆNE" on disk. The program's text is UTF-8,
so it becomes a path through core::path_from_utf8 alone. Each converting template of the class (the constructor,
operator=, assign, operator/=, append, operator+= and concat from a source) gains a twin taking narrow text
(std::string, std::string_view, char* and const char*, whatever their traits and allocator) marked deprecated, the
original keeping every other source: so `folder / text`, `path p = text`, `fs::exists(text)` and `p += text` with
narrow text call the twin and warn where they are written. A character array (a literal) stays allowed: it is
deduced as an array, not a pointer, and an ASCII literal reads the same in any code page (a literal with
another character is not seen).

    windows_build_check_path_header.py <compiler> <folder>   writes <folder>/bits/fs_path.h from the compiler's own

The rewriting fails when the installed header no longer has one of the templates as expected."""

import re
import subprocess
import sys
from pathlib import Path

WARNING = ("narrow text made a path: Windows reads it in the ANSI code page, not as UTF-8; "
           "use core::path_from_utf8 (or a literal)")
# The traits told in the namespace std::filesystem::__detail, after _Path.
TRAITS = """
  // Narrow text, which the Windows check refuses as a path's source (scripts/windows_build_check_path_header.py).
  template<typename _Tp>
    struct __narrow_path_text : false_type { };
  template<typename _Traits, typename _Alloc>
    struct __narrow_path_text<basic_string<char, _Traits, _Alloc>> : true_type { };
  template<typename _Traits>
    struct __narrow_path_text<basic_string_view<char, _Traits>> : true_type { };
  template<>
    struct __narrow_path_text<char*> : true_type { };
  template<>
    struct __narrow_path_text<const char*> : true_type { };

  template<typename _Tp>
    using _NarrowPath
      = enable_if_t<__is_path_src<_Tp> && __narrow_path_text<remove_cv_t<_Tp>>::value, path>;
  template<typename _Tp>
    using _OtherPath
      = enable_if_t<__is_path_src<_Tp> && !__narrow_path_text<remove_cv_t<_Tp>>::value, path>;
"""
PATH_ALIAS = re.compile(r"\n  template<typename _Tp>\n    using _Path = enable_if_t<__is_path_src<_Tp>, path>;\n")
CONSTRUCTOR = re.compile(r"\n    template<typename _Source,\n\s*typename _Require = __detail::_Path<_Source>>\n"
                         r"\s*path\(_Source const& __source, format = auto_format\)")
MEMBERS = ("operator=", "assign", "operator/=", "append", "operator+=", "concat")


def member_pattern(name):
    return re.compile(r"\n    template<typename _Source>\n\s*__detail::_Path<_Source>&\n\s*"
                      + re.escape(name) + r"\(_Source const& \w+\)")


def definition_end(text, start):
    """The end of the definition whose signature starts at `start`: its body's closing brace."""
    opening = text.index("{", start)
    depth = 0
    for at in range(opening, len(text)):
        depth += text[at] == "{"
        depth -= text[at] == "}"
        if depth == 0:
            return at + 1
    raise SystemExit("fs_path.h: a definition without its end")


def only_match(pattern, text, what):
    found = list(pattern.finditer(text))
    if len(found) != 1:
        raise SystemExit(f"fs_path.h: {len(found)} matches for {what}, expected one (has the header changed?)")
    return found[0]


def with_twin(text, match, original, twin):
    """`text` with the definition found by `match` rewritten by `original` and followed by its rewriting by `twin`."""
    end = definition_end(text, match.end())
    definition = text[match.start():end]
    return text[:match.start()] + original(definition) + twin(definition) + text[end:]


def deprecated_before(word, definition):
    return definition.replace(word, f'[[deprecated("{WARNING}")]]\n      {word}', 1)


def rewritten(header):
    """The header's text with the traits and each converting template's narrow twin."""
    text = header
    alias = only_match(PATH_ALIAS, text, "the alias _Path")
    text = text[:alias.end()] + TRAITS + text[alias.end():]
    text = with_twin(
        text, only_match(CONSTRUCTOR, text, "the constructor from a source"),
        lambda d: d.replace("_Path<_Source>>", "_OtherPath<_Source>>", 1),
        # One template parameter more: a default argument alone would declare the same template again.
        lambda d: deprecated_before("path(", d.replace("_Path<_Source>>", "_NarrowPath<_Source>,\n"
                                                      "\t     typename _Narrow = void>", 1)))
    for name in MEMBERS:
        text = with_twin(
            text, only_match(member_pattern(name), text, name),
            lambda d: d.replace("__detail::_Path<", "__detail::_OtherPath<", 1),
            lambda d: deprecated_before("__detail::_NarrowPath<", d.replace("__detail::_Path<",
                                                                            "__detail::_NarrowPath<", 1)))
    return text


def installed_header(compiler):
    """The compiler's own bits/fs_path.h, as its <filesystem> includes it."""
    done = subprocess.run([compiler, "-std=c++20", "-x", "c++", "-M", "-"], input="#include <filesystem>\n",
                          capture_output=True, text=True, check=True)
    found = [Path(word) for word in done.stdout.replace("\\\n", " ").split() if word.endswith("/bits/fs_path.h")]
    if len(found) != 1:
        raise SystemExit(f"{compiler}: no single bits/fs_path.h under <filesystem>: {found}")
    return found[0]


def write_header(installed, folder):
    """Writes the rewritten copy of `installed` as <folder>/bits/fs_path.h (again only when it changed); the folder."""
    target = folder / "bits" / "fs_path.h"
    text = rewritten(installed.read_text(encoding="utf-8"))
    target.parent.mkdir(parents=True, exist_ok=True)
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        target.write_text(text, encoding="utf-8")
    return folder


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    write_header(installed_header(sys.argv[1]), Path(sys.argv[2]))
