// The program data model's definitions arrive with the model itself.
