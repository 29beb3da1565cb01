add_library(rtk_warnings INTERFACE)
target_compile_options(rtk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast)
if(RTK_WERROR)
  target_compile_options(rtk_warnings INTERFACE -Werror)
endif()
