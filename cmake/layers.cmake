# Each layer under src/ sees only itself and the layers it may use. A layer's include folder,
# in the build tree, holds one link named after the layer to its sources; the folders of the
# layers below come with the libraries it links. So `#include "ui/form.h"` in a document source
# finds no such file. Qt, which only src/ui/qt may include, is held by scripts/check-layers.
function(fenwo_layer_includes target layer)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${layer} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
