fn main() {
    velmor_web_tools::routes()
}
