# The browser's runtime (Emscripten, as Debian packages it). The browser cannot link the
# system's libraries, so this stands in for the desktop build's find_package calls with targets
# of the same names: Bullet and SQLite compiled here from Debian's sources of the very versions
# the desktop build links (tools/fetch-web-deps.sh, cached in the build folder), GLM and
# nlohmann/json from the system's -dev headers.
enable_language(C)

# Emscripten optimises the JavaScript of what it links on node, with Debian's acorn, which node
# finds only through NODE_PATH.
foreach(lang C CXX)
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endforeach()

# The game's sequences, handler errors and refused lines are exceptions: compile them as
# WebAssembly's own, which cost nothing until thrown.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# This libc++ has only the experimental coroutines (hl/coroutine.h), and
# clang says that it will soon stop accepting them.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)

set(HAULAGE_WEB_DEPS ${PROJECT_BINARY_DIR}/deps)
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-web-deps.sh ${HAULAGE_WEB_DEPS}
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "The web build's sources could not be fetched (tools/fetch-web-deps.sh)")
endif()
# For the window's layer: Dear ImGui's sources, of the desktop's version. Its core (no backend)
# serves the UI's text already, as PkgConfig::IMGUI does on the desktop: the tests measure text
# with it.
set(HAULAGE_WEB_IMGUI_DIR ${HAULAGE_WEB_DEPS}/imgui)
add_library(haulage_web_imgui STATIC ${HAULAGE_WEB_IMGUI_DIR}/imgui.cpp ${HAULAGE_WEB_IMGUI_DIR}/imgui_draw.cpp
                                     ${HAULAGE_WEB_IMGUI_DIR}/imgui_tables.cpp ${HAULAGE_WEB_IMGUI_DIR}/imgui_widgets.cpp)
target_include_directories(haulage_web_imgui SYSTEM PUBLIC ${HAULAGE_WEB_IMGUI_DIR})
add_library(PkgConfig::IMGUI ALIAS haulage_web_imgui)

# Header-only libraries from the system, each through a folder of its own: the rest of the
# system's include folder (glibc's headers) must not stand in for the browser's.
set(HAULAGE_WEB_HEADERS ${HAULAGE_WEB_DEPS}/include)
file(MAKE_DIRECTORY ${HAULAGE_WEB_HEADERS})
foreach(header glm/glm.hpp nlohmann/json.hpp)
  get_filename_component(folder ${header} DIRECTORY)
  find_path(HAULAGE_SYSTEM_${folder} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT HAULAGE_SYSTEM_${folder})
    message(FATAL_ERROR "${header} is missing: run tools/install-deps.sh")
  endif()
  file(CREATE_LINK ${HAULAGE_SYSTEM_${folder}}/${folder} ${HAULAGE_WEB_HEADERS}/${folder} SYMBOLIC)
endforeach()
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${HAULAGE_WEB_HEADERS})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${HAULAGE_WEB_HEADERS})

# SQLite from its amalgamation, with the options of Debian's library (secure delete among them,
# which the store's checks of damaged files rely on), but for one thread and no extensions to
# load: the browser has neither.
file(STRINGS ${HAULAGE_WEB_DEPS}/sqlite/debian-options sqlite_options)
list(FILTER sqlite_options EXCLUDE REGEX "^SQLITE_(THREADSAFE|ENABLE_LOAD_EXTENSION)(=|$)")
add_library(haulage_web_sqlite STATIC ${HAULAGE_WEB_DEPS}/sqlite/sqlite3.c)
target_include_directories(haulage_web_sqlite SYSTEM PUBLIC ${HAULAGE_WEB_DEPS}/sqlite)
target_compile_definitions(haulage_web_sqlite PRIVATE ${sqlite_options} SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS haulage_web_sqlite)

# Bullet in single precision, as the desktop's: only the libraries the physics uses, each from
# the one file of Bullet's own that includes all its sources.
set(bullet ${HAULAGE_WEB_DEPS}/bullet/src)
add_library(haulage_web_bullet STATIC
    ${bullet}/btLinearMathAll.cpp
    ${bullet}/btBulletCollisionAll.cpp
    ${bullet}/btBulletDynamicsAll.cpp)
target_include_directories(haulage_web_bullet SYSTEM PUBLIC ${bullet})
# Compiled as one file, two of Bullet's sources define the same macro.
target_compile_options(haulage_web_bullet PRIVATE -Wno-macro-redefined)
add_library(Bullet::Bullet ALIAS haulage_web_bullet)

find_package(Threads REQUIRED)

# Programs run under node, with the host's file system as it is (scenario, scene and store
# paths work as natively), memory that grows as needed, and the exit code of main. The module
# is compiled as the program loads: left to compile in the background, it would be fetched as
# from a web server, which node cannot do with a file's path.
set(HAULAGE_NODE_LINK_OPTIONS -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sWASM_ASYNC_COMPILATION=0)

# GoogleTest from the source that Debian's googletest package installs, without threads.
if(HAULAGE_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
