# Fails when a source file includes a header of a layer above its own, or when a core layer
# includes Qt or a Linux library's headers.
#
#   cmake -DSOURCE_DIR=<the src folder> -P CheckLayers.cmake
#
# The layers, lowest first; a file may include its own layer and the layers before it. Layers
# that share a rank (files, browser and localai; application and diagnostics) are siblings and may not
# include one another; capture and intelligence, one rank higher, may include both (but not each
# other); contextual search stands over all four, and sources over it.
set(MIVORA_CORE_LAYERS
  "core/runtime" "platform" "core/sqlite" "core/model" "core/understanding" "core/store"
  "core/ranking" "core/files|core/browser|core/localai" "core/capture|core/intelligence" "core/contextual"
  "core/sources"
  "core/shell"
  "core/application|core/diagnostics")
# Everything of the core that a layer above it may include.
set(MIVORA_OUTER_LAYERS
  "platform/linux:core/runtime platform"
  "platform/fake:core/runtime platform"
  "platform/qt:core/runtime platform"
  "ui:core/runtime core/model core/understanding core/files core/shell platform platform/qt"
  "app:core platform platform/qt ui"
  "documentreader:core/runtime platform platform/linux")
# Headers of Qt and of the Linux libraries, which only the outer layers may use.
set(MIVORA_FOREIGN_HEADERS
  "^Q[A-Za-z]+$" "^Qt[A-Za-z]+/" "^q[a-z]+\\.h$" "^X11/" "^xcb/" "^gio/" "^glib" "^gobject/"
  "^atspi/" "^dbus/" "^tesseract/" "^leptonica/" "^poppler/" "^libheif/" "^zip\\.h$"
  "^pugixml\\.hpp$" "^libical/" "^gmime/" "^curl/" "^openssl/" "^httplib\\.h$")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src folder> -P CheckLayers.cmake")
endif()

# The rank of a path's core layer in `rank`, -1 when the path is not in a core layer.
function(core_rank path rank)
  set(index 0)
  foreach(layer IN LISTS MIVORA_CORE_LAYERS)
    string(REPLACE "|" ";" siblings "${layer}")
    foreach(sibling IN LISTS siblings)
      if(sibling STREQUAL "platform")
        # The interfaces: files directly in platform/.
        if(path MATCHES "^platform/[^/]+$")
          set(${rank} ${index} PARENT_SCOPE)
          set(${rank}_LAYER ${sibling} PARENT_SCOPE)
          return()
        endif()
      elseif(path MATCHES "^${sibling}/")
        set(${rank} ${index} PARENT_SCOPE)
        set(${rank}_LAYER ${sibling} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${rank} -1 PARENT_SCOPE)
endfunction()

# The outer layer a path belongs to in `layer`, empty when none.
function(outer_layer path layer)
  foreach(entry IN LISTS MIVORA_OUTER_LAYERS)
    string(REGEX REPLACE ":.*" "" name "${entry}")
    if(path MATCHES "^${name}/")
      set(${layer} ${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${layer} "" PARENT_SCOPE)
endfunction()

function(outer_may_include layer included answer)
  foreach(entry IN LISTS MIVORA_OUTER_LAYERS)
    string(REGEX REPLACE ":.*" "" name "${entry}")
    if(name STREQUAL layer)
      string(REGEX REPLACE "^[^:]*:" "" allowed "${entry}")
      string(REPLACE " " ";" allowed "${allowed}")
      foreach(prefix IN LISTS allowed ITEMS ${layer})
        if(prefix STREQUAL "platform" AND included MATCHES "^platform/[^/]+$")
          set(${answer} TRUE PARENT_SCOPE)
          return()
        elseif(NOT prefix STREQUAL "platform" AND included MATCHES "^${prefix}/")
          set(${answer} TRUE PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endif()
  endforeach()
  set(${answer} FALSE PARENT_SCOPE)
endfunction()

set(faults 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  core_rank("${source}" rank)
  outer_layer("${source}" outer)
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
    if(NOT EXISTS "${SOURCE_DIR}/${included}")
      if(rank GREATER_EQUAL 0)
        foreach(pattern IN LISTS MIVORA_FOREIGN_HEADERS)
          if(included MATCHES "${pattern}")
            message("${source}: the core includes <${included}>")
            math(EXPR faults "${faults} + 1")
          endif()
        endforeach()
      endif()
      continue()
    endif()
    if(rank GREATER_EQUAL 0)
      core_rank("${included}" includedRank)
      if(includedRank LESS 0)
        message("${source}: ${rank_LAYER} includes \"${included}\" from outside the core")
        math(EXPR faults "${faults} + 1")
      elseif(includedRank GREATER rank OR
             (includedRank EQUAL rank AND NOT includedRank_LAYER STREQUAL rank_LAYER))
        message("${source}: ${rank_LAYER} includes \"${included}\" from a layer above it")
        math(EXPR faults "${faults} + 1")
      endif()
    elseif(outer)
      outer_may_include("${outer}" "${included}" allowed)
      if(NOT allowed)
        message("${source}: ${outer} includes \"${included}\"")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} includes cross the layers the wrong way")
endif()
message("${count} files keep to their layers")
