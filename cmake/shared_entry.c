/* The shared library's own translation unit: all code comes from the core archive. */
typedef int ridgekit_shared_entry_unused;
