# The smallest code an image can have: an entry point that returns at once.
	.text
	.globl start
start:
	ret
