#pragma once
// A VFS over SQLite's default one that hands each transaction's appends to the write-ahead log
// to the OS in one write instead of two per page. A commit of a few dozen pages otherwise costs
// as many system calls, all made while the writer holds the database's write lock.
//
// The frames a commit appends are kept in memory until its last page arrives and are written
// before that page's write returns, so SQLite publishes the commit to readers only once the
// whole of it is in the file, and a failed write fails the commit. Every other operation on the
// log (a read, a sync, a truncation) writes out what is held first, in the order SQLite gave it.
namespace pelor::store {

// The name to open connections with (sqlite3_open_v2's zVfs); registered on first use.
const char* walWriteBatchingVfs();

}  // namespace pelor::store
