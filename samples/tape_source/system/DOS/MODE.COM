Sample tape: a stand-in for the display mode program.
