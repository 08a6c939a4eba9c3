# Plain-text helpers shared by the packaging scripts. Text is walked by hand,
# never as a CMake list: lists split at semicolons and stop splitting inside
# square brackets.

# Moves the first line of the variable named `text` (without its line end)
# into the variable named `line`.
macro(next_line text line)
  string(FIND "${${text}}" "\n" next_line_end)
  if(next_line_end EQUAL -1)
    set(${line} "${${text}}")
    set(${text} "")
  else()
    string(SUBSTRING "${${text}}" 0 ${next_line_end} ${line})
    math(EXPR next_line_end "${next_line_end} + 1")
    string(SUBSTRING "${${text}}" ${next_line_end} -1 ${text})
  endif()
endmacro()

# Inline markdown to plain text: pictures dropped, links as "text (address)",
# bold and code spans unmarked.
function(plain_inline text out)
  string(REGEX REPLACE "!\\[[^]]*\\]\\([^)]*\\)" "" text "${text}")
  string(REGEX REPLACE "\\[([^]]*)\\]\\(([^)]*)\\)" "\\1 (\\2)" text "${text}")
  string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "\\1" text "${text}")
  string(REPLACE "`" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends `text` to the variable named `out`, filled to `width` columns
# (a longer word stays whole): the first line starts with `first`, the
# others with `rest`; each line ends in "\n".
function(append_wrapped out text width first rest)
  set(result "${${out}}")
  set(line "${first}")
  set(line_has_word FALSE)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  while(NOT text STREQUAL "")
    string(FIND "${text}" " " space)
    if(space EQUAL -1)
      set(word "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${space} word)
      math(EXPR space "${space} + 1")
      string(SUBSTRING "${text}" ${space} -1 text)
    endif()
    string(LENGTH "${line} ${word}" length)
    if(NOT line_has_word)
      string(APPEND line "${word}")
      set(line_has_word TRUE)
    elseif(length GREATER width)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endwhile()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
