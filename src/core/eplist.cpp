/*
 * Links caller-owned nodes in a ring through the sentinel, so inserting or erasing at either end
 * needs no null tests. eplist_clear must run first to close the ring.
 */
#include "core/eplist.h"

void eplist_clear(eplist* l) { l->node.next = l->node.prev = &l->node; }

bool eplist_empty(const eplist* l) { return l->node.next == &l->node; }

eplist_ep* eplist_begin(eplist* l) { return l->node.next; }

eplist_ep* eplist_end(eplist* l) { return &l->node; }

eplist_ep* eplist_insert(eplist* l, eplist_ep* pos, eplist_ep* x) {
  if (x == &l->node) return x;
  x->next = pos;
  x->prev = pos->prev;
  pos->prev->next = x;
  pos->prev = x;
  return x;
}

void eplist_push_front(eplist* l, eplist_ep* x) { eplist_insert(l, l->node.next, x); }

void eplist_push_back(eplist* l, eplist_ep* x) { eplist_insert(l, &l->node, x); }

eplist_ep* eplist_erase(eplist* l, eplist_ep* pos) {
  if (pos == &l->node) return l->node.next;
  // Kept before pos loses its links, so a loop can go on from it.
  eplist_ep* next = pos->next;
  next->prev = pos->prev;
  pos->prev->next = next;
  pos->next = pos->prev = nullptr;
  return next;
}
