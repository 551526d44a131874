struct Bom;
	struct Crlf;
