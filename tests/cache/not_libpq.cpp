// A library named as libpq that has none of the functions the shared index
// calls (an old or a foreign one): the store must turn off, not crash.
extern "C" int PQlibVersion() { return 0; }
