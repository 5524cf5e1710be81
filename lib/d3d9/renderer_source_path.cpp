// The path the build records for the renderer's source file: the shader sources are the folder
// "ShaderSources_3_0" beside it (lib/d3d9/ShaderSources_3_0 links to the repository's shaders/).
// Compiled alone, as only this file sees the definition.

const char* RendererSourcePath();

const char* RendererSourcePath() { return SIM_RENDERER_SOURCE_PATH; }
