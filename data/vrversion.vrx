[VERSION]
version=2.0

