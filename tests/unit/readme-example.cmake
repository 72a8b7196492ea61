# cmake -DREADME=<README.md> -DEXAMPLE=<script> -P readme-example.cmake
# The README shows the example script in full; corvane-check reads the file, so the two must not
# drift apart: the README must hold the file's text, byte for byte, as one ini block.
file(READ "${README}" readme)
file(READ "${EXAMPLE}" example)
string(FIND "${readme}" "```ini\n${example}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${EXAMPLE} as it is: copy the file into its ini block")
endif()
