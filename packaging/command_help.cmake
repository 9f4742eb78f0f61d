# Writes a help2man include file with one section per command of
# sensortool-cli, each the command's own --help, so the man page documents
# every command's options and not only the common ones.
#   cmake -DPROGRAM=path/to/sensortool-cli -DCOMMANDS=search,read -DOUTPUT=file -P command_help.cmake
# (commas, since a semicolon would end the build step's shell command)
string(REPLACE "," ";" _commands "${COMMANDS}")
set(_text "[COMMANDS]\n")
foreach(command IN LISTS _commands)
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed (${_status})")
  endif()
  # roff: a backslash is an escape, a minus sign is \-, and a line starting
  # with a dot or an apostrophe would be a request.
  string(REPLACE "\\" "\\e" _help "${_help}")
  string(REPLACE "-" "\\-" _help "${_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
  string(APPEND _text ".SS \"${command}\"\n.nf\n${_help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${_text}")
