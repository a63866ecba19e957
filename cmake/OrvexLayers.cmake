# The layers of src/: each library folder and the folders its files may include besides their
# own, so that an include against the direction (a lower layer reaching up, one front end reaching
# into the other) fails the build and names its line:
#   base <- signal, engine, settings <- pricedata, report <- run <- app, cli
# Within a layer a folder builds only on the ones it links (settings carries the engine's trade
# options; the download writes what the feed client fetches).
set(ORVEX_LAYERS
    "base:"
    "signal:base"
    "engine:base,signal"
    "settings:base,signal,engine"
    "pricedata:base,signal,engine,settings"
    "pricedata/feed:base,signal,engine,settings"
    "pricedata/download:base,signal,engine,settings,pricedata,pricedata/feed"
    "report:base,signal,engine,settings"
    "run:base,signal,engine,settings,pricedata,pricedata/feed,pricedata/download,report"
    "app:base,signal,engine,settings,pricedata,pricedata/feed,pricedata/download,report,run"
    "cli:base,signal,engine,settings,pricedata,pricedata/feed,pricedata/download,report,run"
)

# Checks the includes of every source file under src/ (cmake/check_layers.cmake) before any of
# its targets builds, and again whenever a source file changes.
function(orvex_check_layers)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
    set(stamp ${CMAKE_BINARY_DIR}/layers.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}/src
                -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
                ${PROJECT_SOURCE_DIR}/cmake/OrvexLayers.cmake
        COMMENT "Checking the include direction of src/"
        VERBATIM)
    add_custom_target(orvex_layers DEPENDS ${stamp})
    get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR}/src PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            add_dependencies(${target} orvex_layers)
        endforeach()
    endforeach()
endfunction()
