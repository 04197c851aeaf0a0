# What the program's own file costs in resident memory at launch.

# Relative relocations (one per pointer in static data: vtables, QML type tables, the sanitizers'
# data) packed into a bitmap: the loader reads a few kilobytes instead of 14,000 entries of 24
# bytes, and those pages are never faulted in.
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VANTIK_HAS_PACKED_RELOCS)
if(VANTIK_HAS_PACKED_RELOCS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
