# The fuzz targets, shared by scripts/fuzz.sh (long runs) and scripts/test.sh (the replay).
# Each NAME builds as corvane_NAME_fuzz from tests/fuzz; tests/fuzz/NAME/corpus holds its seeds,
# tests/fuzz/NAME/crashes the inputs that once failed, tests/fuzz/NAME.dict its dictionary.
# shellcheck shell=bash
fuzz_targets=(script taskxml updatepage acmejson requesthead password cafiles orderrecord acmereplies
  certreaders textfile externalip)

# Every file a target replays: its seeds and its past crashes.
fuzz_inputs() {  # $1 = target name
  find "tests/fuzz/$1/corpus" "tests/fuzz/$1/crashes" -type f ! -name '.gitkeep' 2>/dev/null | sort
}
