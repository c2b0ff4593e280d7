// Intrusive circular doubly linked list: the nodes live inside the listed
// objects and the head holds a sentinel node.
//
// A node is in at most one list at a time; an erased node has null links and
// must be inserted again before it is erased again. Neither rule is checked.
#pragma once

struct eplist_ep {
  eplist_ep* next;
  eplist_ep* prev;
};

struct eplist {
  eplist_ep node;
};

void eplist_clear(eplist* l);
bool eplist_empty(const eplist* l);
eplist_ep* eplist_begin(eplist* l);
eplist_ep* eplist_end(eplist* l);
// Links x in before pos and returns x; the sentinel as x is left alone.
eplist_ep* eplist_insert(eplist* l, eplist_ep* pos, eplist_ep* x);
void eplist_push_front(eplist* l, eplist_ep* x);
void eplist_push_back(eplist* l, eplist_ep* x);
// Unlinks pos (its links become null) and returns the node after it; for the
// sentinel nothing changes and the first node is returned.
eplist_ep* eplist_erase(eplist* l, eplist_ep* pos);
