// Every std::string of the server holds Windows-1252, and so must its literals.
static_assert(sizeof("é€") == 3 && "é"[0] == '\xE9' && "€"[0] == '\x80', "compile with -fexec-charset=CP1252");
