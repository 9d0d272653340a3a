#!/usr/bin/env bash
# A terminal that cannot place the cursor and clear the screen (TERM=dumb) is refused as
# an unknown one is: one line saying so, exit status 2, nothing drawn and nothing waited
# for. A known terminal in the same pane is not.
# Usage: refused_terminals.sh <build folder holding card_manager>
set -euo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_driver.bash"
driver_init refused-terminals
bin="$(program_in "$1" card_manager)"
mkdir "$work/data"

for term in dumb no-such-terminal; do
    start_session "TERM=$term '$bin'; echo \$? >'$work/status'; sleep 600"
    expect_line 0 "card manager: cannot drive this terminal (TERM=$term)"
    expect_exit 2
done

start_session "TERM=screen '$bin'; echo \$? >'$work/status'"
expect 38 8 "是否导入已有存档？"
echo "refused terminals: passed"
