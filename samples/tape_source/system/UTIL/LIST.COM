Sample tape: a stand-in for a file viewer.
