/* A small Windows program whose only purpose is to carry resources. */
int main(void) { return 0; }
