# Writes the desktop entry at install time, when the prefix is known. Expects TALLYMERE_APP_ID,
# TALLYMERE_BINDIR, TALLYMERE_DATADIR and TALLYMERE_ENTRY_TEMPLATE.
# Exec holds the installed program's path as one quoted argument: inside the quotes a
# backslash, double quote, backquote and dollar sign take a backslash, and each backslash is
# written twice again for the entry's string escapes.
set(path "${CMAKE_INSTALL_PREFIX}/${TALLYMERE_BINDIR}/tallymere")
string(REPLACE "\\" "\\\\\\\\" path "${path}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" path "${path}")
endforeach()
set(TALLYMERE_EXEC "\"${path}\"")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TALLYMERE_DATADIR}/applications/${TALLYMERE_APP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TALLYMERE_ENTRY_TEMPLATE}" "${entry}" @ONLY)
