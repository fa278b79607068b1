# Writes the completion file of one shell: cmake -DPROGRAM=pictavel-convert
# -DSHELL_NAME=bash|zsh|fish -DFOLDER=DIR -P WriteCompletion.cmake. The file
# appears whole under its name or not at all.
set(NAMES_bash pictavel-convert)
set(NAMES_zsh _pictavel-convert)
set(NAMES_fish pictavel-convert.fish)
set(TARGET_FILE ${FOLDER}/${NAMES_${SHELL_NAME}})
file(MAKE_DIRECTORY ${FOLDER})
execute_process(COMMAND ${PROGRAM} --completion ${SHELL_NAME}
  OUTPUT_FILE ${TARGET_FILE}.part
  RESULT_VARIABLE RESULT)
if(NOT RESULT EQUAL 0)
  file(REMOVE ${TARGET_FILE}.part)
  message(FATAL_ERROR "${PROGRAM} --completion ${SHELL_NAME} failed: ${RESULT}")
endif()
file(RENAME ${TARGET_FILE}.part ${TARGET_FILE})
