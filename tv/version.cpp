namespace tv {

// Placeholder until the framework's first sources land.
const char* FrameworkVersion() { return "0.1"; }

}  // namespace tv
