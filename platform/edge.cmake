# The engine's edge: vehicle physics on Bullet (haulage_physics), and the window, 3D view,
# on-screen UI and audio on SDL2, OpenGL and Dear ImGui (haulage_render). The headless core
# (haulage_platform) links neither; third-party headers come in as system includes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)

file(GLOB HAULAGE_PHYSICS_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/physics/*.cpp)
add_library(haulage_physics STATIC ${HAULAGE_PHYSICS_SOURCES})
target_link_libraries(haulage_physics PUBLIC haulage_platform PRIVATE PkgConfig::BULLET haulage_warnings)

find_package(SDL2 REQUIRED CONFIG)
find_package(PNG REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

file(GLOB HAULAGE_RENDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/render/*.cpp)
add_library(haulage_render STATIC ${HAULAGE_RENDER_SOURCES})
target_link_libraries(haulage_render PUBLIC haulage_platform
                      PRIVATE PkgConfig::IMGUI SDL2::SDL2 PkgConfig::EPOXY PNG::PNG ${CMAKE_DL_LIBS} haulage_warnings)
