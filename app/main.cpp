// Process entry. Filled by the application shell.
int main()
{
    return 0;
}
