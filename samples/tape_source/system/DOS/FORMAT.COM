Sample tape: a stand-in for the disk formatting program.
