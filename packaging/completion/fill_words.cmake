# Fills a completion script's template with the names the program's tables
# hold: cmake -DWORDS=<completion_words> -DIN=<template> -DOUT=<script> -P fill_words.cmake
foreach(kind IN ITEMS algorithms lines)
  execute_process(COMMAND ${WORDS} ${kind} OUTPUT_VARIABLE words OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(TOUPPER ${kind} name)
  set(QUORVA_${name} "${words}")
endforeach()
configure_file(${IN} ${OUT} @ONLY)
