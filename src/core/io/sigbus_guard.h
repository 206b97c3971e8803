#pragma once

// Keeps a shared mapping whose file shrinks under it from ending the process.
//
// A shared mapping keeps following its file. When another program cuts the
// file short, touching a page of the view past the new end raises SIGBUS.
// Every guarded view is entered in a fixed table that our SIGBUS handler
// reads: a fault inside a view gets a private page of zeros mapped over the
// lost page, the view is marked, and the access is retried and succeeds.
// Its users check the mark when they are done and throw away what they made.
// A fault anywhere else goes on to the handler that was there before ours
// (the default one ends the process, as it should).

#include <cstddef>

namespace vestrak {

// Enters a view in the table (installing the handler the first time); the
// slot to pass to the other two, or -1 when the table is full and the view
// goes unguarded.
int GuardView(const void* data, std::size_t length, bool writable);

// Takes the view out of the table, before its range can be handed to another
// mapping. -1 does nothing.
void UnguardView(int slot);

// True once a page of the view in `slot` was lost and replaced by zeros.
bool ViewLostPages(int slot);

}  // namespace vestrak
