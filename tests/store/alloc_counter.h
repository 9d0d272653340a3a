// Live heap blocks of the store test program, counted by its own operator new and delete.
#ifndef TESTS_STORE_ALLOC_COUNTER_H
#define TESTS_STORE_ALLOC_COUNTER_H

long live_allocations();

#endif
